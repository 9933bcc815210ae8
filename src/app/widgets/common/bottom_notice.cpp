/*
 * Shows a short notice at the bottom centre of a window. Each window gets one label, made at its
 * first notice and found again by object name, so a later notice reuses it. A show call fills the
 * label, works out its place, raises it and starts a timer that hides it and clears its text.
 * While it is visible, an event filter on the window places it again at every resize. The widgets
 * to stay clear of sit in one list that all windows share.
 */
#include "widgets/common/bottom_notice.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "widgets/common/accessible_notice.h"
#include "widgets/common/kept_clear.h"
#include "widgets/common/material_icons.h"

namespace {
// The lookups depend on this name: NoticeLabel has no Q_OBJECT, so findChild by type alone would
// match any QLabel. No other direct child label of a window may carry it.
const QString kName = QStringLiteral("BottomNotice");

// The widgets notices stay clear of, across all windows (one composer per workspace).
KeptClear &noticeClearance()
{
    static KeptClear parts;
    return parts;
}
constexpr int kIconPx = 18;
constexpr int kIconGap = 8;

// Keeps the notice at the bottom centre of its window while the window resizes.
class NoticeLabel : public QLabel
{
public:
    explicit NoticeLabel(QWidget *window) : QLabel(window)
    {
        setObjectName(kName);
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setMargin(12);
        AccessibleNotice::mark(this);
        // The label is a child of the window it watches, so it goes away with it.
        window->installEventFilter(this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            hide();
            setText(QString());
        });
    }

    void present(const QString &text, const BottomNotice::Look &look)
    {
        setText(text);
        m_background = look.background;
        m_icon = look.icon;
        m_iconRole = look.iconRole;
        // Starts from the window's font each time, so a semi-bold notice leaves no weight behind
        // for the next one.
        QFont font = parentWidget()->font();
        font.setWeight(look.semiBold ? QFont::DemiBold : QFont::Normal);
        setFont(font);
        // Room for the icon before the text; the pair stays centred.
        setContentsMargins(m_icon.isEmpty() ? 0 : kIconPx + kIconGap, 0, 0, 0);
        // Comes after the text, font and margins, since the size depends on them, and before
        // showing, because resizes are ignored while the label is hidden.
        place();
        AccessibleNotice::show(this, text);
        raise();
        // Starting a running timer restarts it, so a notice that replaces another gets its full
        // duration.
        m_timer.start(look.durationMs);
    }

    const QString &icon() const { return m_icon; }
    ColorRole background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(m_background));
        painter.drawRoundedRect(rect(), ThemeShape::noticeRadius, ThemeShape::noticeRadius);
        if (!m_icon.isEmpty()) {
            const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
            // Text that wraps measures wider than the area, so it is capped and the icon stands at
            // the left edge. With a label 560 wide and text 100 wide, the area runs from 38 to 547
            // with centre 292: the icon starts at 292 - 50 - 8 - 18 = 216 and the text near 242.
            const int textWidth = std::min(area.width(), fontMetrics().horizontalAdvance(text()));
            const int x = area.center().x() - textWidth / 2 - kIconGap - kIconPx;
            const QRect glyph(x, rect().center().y() - kIconPx / 2, kIconPx, kIconPx);
            painter.setFont(MaterialIcons::font(kIconPx));
            painter.setPen(themeColor(m_iconRole));
            painter.drawText(glyph, Qt::AlignCenter, m_icon);
        }
        // Ends before the base class paints, as only one painter may be active on a widget; the
        // text then lands on top of the ground.
        painter.end();
        QLabel::paintEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Hidden, it is placed when it next shows.
        if (event->type() == QEvent::Resize && watched == parentWidget() && isVisible())
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QWidget *window = parentWidget();
        // A window 1000 wide gives 560 and one 400 wide gives 352; below 248 the floor of 200
        // takes over.
        const int width = std::min(560, std::max(200, window->width() - 48));
        setFixedWidth(width);
        adjustSize();
        const int left = (window->width() - width) / 2;
        // Above what asks to stay clear (the floating composer, whose prompt the user is
        // about to type in), else 24 above the window's bottom.
        int bottom = window->height() - 24;
        // In a window 600 high the bottom starts at 576. A part across the notice's columns with
        // its top at 500 lifts it to 488, so a notice 40 high sits at 448. The lower bound of
        // height() keeps the top edge from going above the window.
        for (const QWidget *part : noticeClearance().shownIn(window)) {
            const QRect area(part->mapTo(window, QPoint(0, 0)), part->size());
            if (area.left() < left + width && area.right() >= left && area.top() < bottom)
                bottom = std::max(height(), area.top() - 12);
        }
        move(left, bottom - height());
    }

    QTimer m_timer;
    ColorRole m_background = ColorRole::accentDeep;
    QString m_icon;
    ColorRole m_iconRole = ColorRole::onAccent;
};
} // namespace

void BottomNotice::show(QWidget *context, const QString &text, ColorRole background, int durationMs)
{
    Look look;
    look.background = background;
    look.durationMs = durationMs;
    show(context, text, look);
}

void BottomNotice::show(QWidget *context, const QString &text, const Look &look)
{
    if (!context)
        return;
    QWidget *window = context->window();
    auto *label = window->findChild<NoticeLabel *>(kName, Qt::FindDirectChildrenOnly);
    if (!label)
        label = new NoticeLabel(window);
    label->present(text, look);
}

void BottomNotice::keepClear(QWidget *part)
{
    noticeClearance().add(part);
}

QString BottomNotice::currentText(QWidget *context)
{
    if (!context)
        return {};
    const auto *label = context->window()->findChild<QLabel *>(kName, Qt::FindDirectChildrenOnly);
    // A label in a hidden window is not visible either, so this is empty then too.
    return label && label->isVisible() ? label->text() : QString();
}

QString BottomNotice::currentIcon(QWidget *context)
{
    if (!context)
        return {};
    const auto *label = context->window()->findChild<NoticeLabel *>(kName, Qt::FindDirectChildrenOnly);
    return label && label->isVisible() ? label->icon() : QString();
}

ColorRole BottomNotice::currentBackground(QWidget *context)
{
    if (!context)
        return ColorRole::accentDeep;
    const auto *label = context->window()->findChild<NoticeLabel *>(kName, Qt::FindDirectChildrenOnly);
    // Unlike the text and icon, this is answered after the notice has hidden as well.
    return label ? label->background() : ColorRole::accentDeep;
}
