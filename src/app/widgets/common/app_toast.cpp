/*
 * Shows short notices as a card over the main window, one at a time. Showing a notice first
 * removes the current card, then builds a new one over the top window or its open modal dialog,
 * slides it in and starts a single-shot timer. The timer, the close button and the next notice all
 * end in dismiss(). The current card, the timer and the display time sit in one shared ToastState.
 * A card computes its place anew when its window, its content or a widget it must stay clear of
 * changes.
 */
#include "widgets/common/app_toast.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "services/common/outside_text.h"
#include "theme/taverin_theme.h"
#include "theme/typography.h"
#include "widgets/common/accessible_notice.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/kept_clear.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/window_backdrop.h"

namespace {

// All that differs between the kinds of toast; the constructor takes title, icon and tone from it,
// and painting takes the accent.
struct Appearance
{
    QString defaultTitle;
    QString icon;
    ColorRole accent;
    QString tone; // the icon's colour in the style sheet
};

// Information is handled after the switch, so every path returns a value.
Appearance appearance(AppToastType type)
{
    switch (type) {
    case AppToastType::error:
        return {QStringLiteral("Error"), QStringLiteral("error_outline"), ColorRole::toastError,
                QStringLiteral("toast-error")};
    case AppToastType::success:
        return {QStringLiteral("Success"), QStringLiteral("check_circle_outline"), ColorRole::toastSuccess,
                QStringLiteral("toast-success")};
    case AppToastType::info:
        break;
    }
    return {QStringLiteral("Information"), QStringLiteral("info_outline"), ColorRole::toastInfo,
            QStringLiteral("toast-info")};
}

constexpr int edgeMargin = 24; // from the window's top and right edges
constexpr int minimumCardWidth = 280;
constexpr int maximumCardWidth = 380;
constexpr int shadowBlur = 18;
constexpr int shadowOffset = 8;
constexpr int animationMs = 250;
constexpr int collapsedLines = 2;
constexpr int seeMoreThreshold = 70; // UTF-16 code units

constexpr int clearance = 12; // below a part the card stays clear of

// The widgets cards stay clear of, across all windows.
KeptClear &toastClearance()
{
    static KeptClear parts;
    return parts;
}

// A dialog is a window too, so one call of window() is not enough: from a label in a dialog over
// the main window the first step gives the dialog, the next the main window. The result has no
// parent, and `context` must not be null.
QWidget *rootWindow(QWidget *context)
{
    QWidget *window = context->window();
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// Parents are followed across window borders, so a dialog opened from within `root` counts as
// inside it, as does `root` itself.
bool isInside(QWidget *widget, QWidget *root)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == root)
            return true;
    }
    return false;
}

// The card: a frameless tool window over the main window. It sits in the window's top
// right corner, follows the window when it moves or resizes, and is the child of an
// open modal dialog when there is one, so it stays above that dialog and clickable.
class ToastWidget : public QWidget
{
public:
    // `anchor` is the window that the card is placed by; `parent` is the same window or a modal
    // dialog over it. The message is prepared for display before it is stored, so the label, the
    // width measurement and the announcement all use the same text.
    ToastWidget(QWidget *anchor, QWidget *parent, const QString &title, const QString &message, AppToastType type,
                std::function<void()> onClose)
        : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_anchor(anchor),
          m_message(OutsideText::forDisplay(message)), m_type(type), m_onClose(std::move(onClose))
    {
        WindowBackdrop::prepare(this);
        // The card must not take the keyboard focus from what the user is typing in, nor count as
        // an open window when Qt decides whether the last one has closed.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_QuitOnClose, false);
        setObjectName(QStringLiteral("AppToast"));
        AccessibleNotice::mark(this);

        const Appearance look = appearance(type);
        m_card = new QWidget(this);
        m_card->setObjectName(QStringLiteral("toastCard"));
        auto *row = new QHBoxLayout(m_card);
        row->setContentsMargins(16 + 4, 14, 10, 14); // the left border is 4.5 px wide
        row->setSpacing(12);

        m_icon = MaterialIcons::label(look.icon, 20, m_card, look.tone);
        row->addWidget(m_icon, 0, Qt::AlignTop);

        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        // Only a null title is replaced by the default; one that is empty but not null stays
        // empty.
        m_title = plainLabel(title.isNull() ? look.defaultTitle : title, {.font = TextRole::toastTitle,
                                                                          .role = "toast-title",
                                                                          .objectName = QStringLiteral("toastTitle"),
                                                                          .parent = m_card});
        column->addWidget(m_title);

        m_text = new ClampedText(m_message, m_card);
        m_text->setObjectName(QStringLiteral("toastMessage"));
        m_text->setFont(Typography::font(TextRole::caption));
        m_text->setLineHeight(1.35);
        m_text->setMaxLines(collapsedLines);
        m_text->setProperty("role", "toast-text");
        column->addWidget(m_text);

        // A message of 70 units on one line gets no button, one of 71 does, and so does any
        // message with a line break.
        if (m_message.size() > seeMoreThreshold || m_message.contains(QLatin1Char('\n'))) {
            m_more = new QPushButton(QStringLiteral("See more"), m_card);
            m_more->setObjectName(QStringLiteral("toastSeeMore"));
            m_more->setProperty("role", "toast-more");
            m_more->setCursor(Qt::PointingHandCursor);
            m_more->setFont(Typography::font(TextRole::captionStrong));
            connect(m_more, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
            column->addWidget(m_more, 0, Qt::AlignLeft);
        }
        row->addLayout(column, 1);

        m_close = new QToolButton(m_card);
        m_close->setObjectName(QStringLiteral("toastClose"));
        m_close->setToolTip(QStringLiteral("Dismiss"));
        m_close->setAccessibleName(QStringLiteral("Dismiss"));
        m_close->setProperty("role", "toast-close");
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ColorRole::toastMuted));
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setIconSize(QSize(16, 16));
        connect(m_close, &QToolButton::clicked, this, [this] { animateClose(); });
        row->addWidget(m_close, 0, Qt::AlignTop);

        m_fade = new QGraphicsOpacityEffect(m_card);
        m_card->setGraphicsEffect(m_fade);

        // The animation runs linear time; the curve shapes it both ways, so closing
        // retraces the entry.
        m_animation = new AnimatedValue(this, animationMs, 0.0, QEasingCurve::Linear);
        m_animation->onValue = [this](qreal value) {
            m_time = value;
            // Half-way through the time the curve already gives 0.875, so the card covers most of
            // its way early.
            setProgress(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_time));
        };

        // The anchor is watched so that the card can follow it. A parent of its own, a dialog, is
        // watched for its closing.
        anchor->installEventFilter(this);
        if (parent != anchor)
            parent->installEventFilter(this);
        // The layout gives the card its size and place; zero progress then makes the content
        // transparent before the first frame shows.
        relayout();
        setProgress(0.0);
    }

    void start()
    {
        // The card has to be visible before the animation starts: AnimatedValue jumps straight to
        // its target while its widget is hidden, and the entry would be lost.
        AccessibleNotice::show(this, m_title->text() + QStringLiteral(": ") + m_message);
        raise();
        m_animation->animateTo(1.0);
    }

    // Places the card again: a part it stays clear of showed, hid, moved or resized.
    void followClearance()
    {
        // A card on its way out keeps its place.
        if (!m_closing)
            relayout();
    }

    // The close button: the entry animation backwards, then the owner's onClose.
    void animateClose()
    {
        // A second click must not connect to the finished signal again.
        if (m_closing)
            return;
        // The end of the animation is connected only now, because the end of the entry emits the
        // same signal and would close the card. It comes before animateTo, which can emit it at
        // once for a hidden card.
        m_closing = true;
        // Back at the pace it came.
        connect(m_animation, &AnimatedValue::finished, this, [this] {
            if (m_onClose)
                m_onClose();
        });
        // Closed half-way through its entry, the card takes 125 ms to leave rather than 250; the
        // duration never falls below 1 ms.
        m_animation->animateTo(0.0, qMax(1, int(animationMs * m_time)));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_anchor && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            relayout();
        // The dialog it sat on closes: the card moves back over the window and keeps its
        // time, instead of going away with the dialog.
        if (watched == parentWidget() && watched != m_anchor
            && (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete)) {
            // Once the anchor is the parent, this branch no longer applies, and the old dialog
            // needs no watching.
            watched->removeEventFilter(this);
            // setParent hides the widget, so its visibility is read first and restored afterwards.
            // The flags are passed along because setParent with a parent alone would turn the card
            // into an ordinary child inside the window.
            const bool shown = isVisible();
            setParent(m_anchor, windowFlags());
            relayout();
            if (shown) {
                show();
                raise();
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    // Paints the card's body under its child widgets, from the current geometry of m_card, so
    // shadow, surface and border slide along with the content. The opacity effect covers only the
    // children, so the painter gets the same progress as its opacity.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_progress);
        const QRectF card = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = 12;

        // The shadow: stacked translucent rounded rectangles, wider and fainter
        // outwards, approximate the blur; their middle adds up to the shadow's alpha.
        const bool dark = TaverinTheme::isDark(this);
        const qreal shadowAlpha = dark ? 0.45 : 0.15;
        const int layers = shadowBlur / 2;
        // Stacking n layers of alpha a gives 1 - (1 - a)^n, solved here for a. In the light theme
        // nine layers of about 0.018 add up to 0.15.
        const qreal layerAlpha = 1.0 - std::pow(1.0 - shadowAlpha, 1.0 / layers);
        painter.setPen(Qt::NoPen);
        for (int i = layers; i >= 1; --i) {
            // With a blur of 18 there are nine layers, which spread from 9 px down to 1 px beyond
            // the card.
            const qreal spread = i * qreal(shadowBlur) / (2 * layers);
            QColor shade(0, 0, 0);
            shade.setAlphaF(float(layerAlpha));
            painter.setBrush(shade);
            painter.drawRoundedRect(card.translated(0, shadowOffset).adjusted(-spread, -spread, spread, spread),
                                    radius + spread, radius + spread);
        }

        QPainterPath outline;
        outline.addRoundedRect(card, radius, radius);
        painter.fillPath(outline, themeColor(ColorRole::toastSurface));

        const QColor accent = themeColor(appearance(m_type).accent);
        painter.save();
        // The clip makes the accent strip follow the rounded corners; restore() lifts it before
        // the border is drawn, which would otherwise lose its outer half.
        painter.setClipPath(outline);
        painter.fillRect(QRectF(card.left(), card.top(), 4.5, card.height()), accent);
        painter.restore();

        QColor border = accent;
        border.setAlphaF(0.35f);
        painter.setPen(QPen(border, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }

private:
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        m_text->setMaxLines(expanded ? 0 : collapsedLines);
        if (m_more)
            m_more->setText(expanded ? QStringLiteral("See less") : QStringLiteral("See more"));
        // The number of lines changes the card's height, so the window has to be sized again.
        relayout();
    }

    // Size by content between the width limits; place the card in the anchor's corner.
    void relayout()
    {
        // Everything beside the text: margins of 20 and 10 plus 68 for icon, gaps and close button
        // make 98. A text 200 wide gives a card of 298; one of 100 is raised to 280, and one of
        // 400 is held at 380.
        const int chrome = m_card->layout()->contentsMargins().left() + m_card->layout()->contentsMargins().right() + 20
                           + 12 + 12 + 16 + 8;
        // Only the message's first line is measured; a longer line further down wraps within the
        // width chosen here.
        const int textWidth = qMax(m_text->fontMetrics().horizontalAdvance(m_message.section('\n', 0, 0)),
                                   m_title->sizeHint().width());
        const int cardWidth = qBound(minimumCardWidth, textWidth + chrome, maximumCardWidth);
        // The text wraps, so the height can be asked for only once the width is settled.
        const int cardHeight = m_card->layout()->hasHeightForWidth() ? m_card->layout()->heightForWidth(cardWidth)
                                                                     : m_card->layout()->sizeHint().height();
        m_cardSize = QSize(cardWidth, cardHeight);

        // The anchor has no parent, so its geometry is in screen coordinates, as are the mapped
        // parts below. QRect::right() is the last pixel inside, hence the + 1: a window 1000 wide
        // at x = 0 puts a card of 300 at 676.
        const QRect frame = m_anchor->geometry();
        const int pad = shadowBlur;
        // 24 below the window's top, or below what asks to stay clear under the corner.
        const int cardLeft = frame.right() + 1 - edgeMargin - cardWidth;
        int top = frame.top() + edgeMargin;
        // Only a part that overlaps the card's columns and starts above its lower edge pushes it
        // down, and `top` never moves back up. A part whose last row is 59 puts the card at 72.
        for (const QWidget *part : toastClearance().shownIn(m_anchor)) {
            const QRect area(part->mapToGlobal(QPoint(0, 0)), part->size());
            if (area.left() < cardLeft + cardWidth && area.right() >= cardLeft && area.top() < top + cardHeight)
                top = std::max(top, area.bottom() + 1 + clearance);
        }
        // The window spans from the card's shadow to the anchor's right edge, so the card
        // slides in from the window's edge as it would inside the window.
        const QRect window(cardLeft - pad, top - pad, cardWidth + pad + edgeMargin,
                           cardHeight + 2 * pad + shadowOffset);
        // The card's place is relative to this window, so it is set once the window has its new
        // size.
        setGeometry(window);
        placeCard();
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        m_fade->setOpacity(progress);
        placeCard();
        update();
    }

    void placeCard()
    {
        // At progress 0 a card 300 wide starts 105 px to the right of its final place; at 1 the
        // shift is zero.
        const int slide = qRound(0.35 * m_cardSize.width() * (1.0 - m_progress));
        m_card->setGeometry(QRect(QPoint(shadowBlur + slide, shadowBlur), m_cardSize));
        // The window's shape is given again at each step, because the card has moved within the
        // window.
        WindowBackdrop::shapeRounded(this, m_card->geometry(), 12);
    }

    QPointer<QWidget> m_anchor;
    QString m_message;
    AppToastType m_type;
    std::function<void()> m_onClose;
    QWidget *m_card = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    ClampedText *m_text = nullptr;
    QPushButton *m_more = nullptr;
    QToolButton *m_close = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    AnimatedValue *m_animation = nullptr;
    QSize m_cardSize;
    double m_time = 0.0;     // of the animation, 0..1
    double m_progress = 0.0; // the curved value: opacity and slide
    bool m_expanded = false;
    // Set once and never reset: a card that began to close does not come back.
    bool m_closing = false;
};

struct ToastState
{
    // Clears itself when the card is destroyed together with its parent, so no function here meets
    // a dangling pointer.
    QPointer<ToastWidget> entry;
    QTimer *timer = nullptr;
    int durationMs = 10000;

    QTimer *ensureTimer()
    {
        if (!timer) {
            // Made at the first toast and then reused, so the timeout is connected once. It leads
            // straight to dismiss(), which hides the card without the closing animation.
            timer = new QTimer;
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, [] { AppToast::dismiss(); });
        }
        return timer;
    }
};

ToastState &state()
{
    static ToastState s;
    return s;
}

// Watches the parts cards stay clear of: the visible card follows them.
class ClearanceWatch : public QObject
{
public:
    // One watcher without a parent serves the parts of all windows.
    static ClearanceWatch *instance()
    {
        static ClearanceWatch *watch = new ClearanceWatch;
        return watch;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            // Between toasts there is no card, and the event simply goes on to its widget.
            if (ToastWidget *card = state().entry)
                card->followClearance();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void AppToast::show(QWidget *context, const QString &message, AppToastType type, const QString &title)
{
    // The old card goes even when `context` is null, so such a call only dismisses.
    dismiss();
    if (!context)
        return;
    QWidget *anchor = rootWindow(context);
    // Above an open modal dialog of this window, as its child; else over the window.
    QWidget *parent = anchor;
    // A modal dialog that belongs to another window is passed over, and the card then sits on the
    // anchor.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && isInside(modal, anchor))
        parent = modal;
    // The card knows nothing of the shared state; this callback is how the end of its closing
    // animation clears it.
    auto *card = new ToastWidget(anchor, parent, title, message, type, [] { AppToast::dismiss(); });
    ToastState &s = state();
    s.entry = card;
    card->start();
    // Started last, with the display time in force at this moment.
    s.ensureTimer()->start(s.durationMs);
}

void AppToast::showError(QWidget *context, const QString &message, const QString &title)
{
    show(context, message, AppToastType::error, title);
}

void AppToast::showSuccess(QWidget *context, const QString &message, const QString &title)
{
    show(context, message, AppToastType::success, title);
}

void AppToast::showInfo(QWidget *context, const QString &message, const QString &title)
{
    show(context, message, AppToastType::info, title);
}

void AppToast::dismiss()
{
    ToastState &s = state();
    // Stopped so that the old card's countdown cannot remove the next card; null until the first
    // toast was shown.
    if (s.timer)
        s.timer->stop();
    if (s.entry) {
        ToastWidget *card = s.entry;
        // Cleared before the card hides, so anything that runs meanwhile finds no current toast,
        // and a repeated dismiss does nothing.
        s.entry = nullptr;
        card->hide();
        // Later: dismiss may run inside the card's own close animation.
        card->deleteLater();
    }
}

void AppToast::keepClear(QWidget *part)
{
    // A part that add() does not accept gets no event filter.
    if (!toastClearance().add(part))
        return;
    part->installEventFilter(ClearanceWatch::instance());
}

int AppToast::displayDurationMs()
{
    return state().durationMs;
}

void AppToast::setDisplayDurationMs(int milliseconds)
{
    // Takes effect from the next toast; a countdown already running keeps its time.
    state().durationMs = milliseconds;
}

QWidget *AppToast::current()
{
    // Null while no toast is up.
    return state().entry;
}

int AppToast::remainingTimeMs()
{
    const ToastState &s = state();
    // -1 stands for no countdown, whether no toast was ever shown or the timer has stopped.
    return s.timer && s.timer->isActive() ? s.timer->remainingTime() : -1;
}
