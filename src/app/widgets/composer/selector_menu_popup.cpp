// The open list of a selector menu and its rows.
#include "widgets/composer/selector_menu_popup.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/common/material_icons.h"
#include "widgets/common/popup_accessibility.h"
#include "widgets/common/window_backdrop.h"
#include "widgets/common/accessible_role.h"
#include "widgets/common/focus_ring.h"

namespace {
// Draws the open list of a selector menu and handles choosing from it by mouse or keyboard. The
// popup keeps one row widget per entry and refills the rows it has when new entries arrive; a row
// paints itself entirely from the data it was last given. A click on an available row hides the
// popup and then hands the value to onChosen, while locked rows are disabled and explain
// themselves through their subtitle and a tooltip. The window is larger than the visible card, and
// the margin around it holds the painted shadow.
constexpr int rowHeight = 48;
constexpr int shadow = 8;
constexpr int radius = 14;

QColor withOpacity(QColor colour, qreal opacity)
{
    // Scales the alpha the colour already has instead of replacing it: 0.5 at an opacity of 0.12
    // becomes 0.06.
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(px);
    // The bold flag overrides whatever weight was passed.
    f.setWeight(bold ? QFont::Bold : weight);
    return f;
}

const QString lockedNote = QStringLiteral("Locked: Model not downloaded on Cloud/Local");
const QString downloadTip = QStringLiteral("Model is not downloaded. Download before selecting.");
} // namespace

SelectorMenuEntry::SelectorMenuEntry(ColorRole textColor, QWidget *parent)
    : QAbstractButton(parent), m_textColor(textColor)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibleRole::set(this, QAccessible::MenuItem);
}

void SelectorMenuEntry::setData(const SelectorMenuEntryData &data)
{
    // Stored first, because subtitleText() below reads m_data and its answer depends on whether
    // the entry is available.
    m_data = data;
    setText(data.option.value);
    // Disabling is what locks a row: it blocks clicks and makes showEvent() and moveFocus() of the
    // popup pass over it.
    setEnabled(data.available);
    setAccessibleName(data.option.value);
    setAccessibleDescription(subtitleText());
    update();
}

QString SelectorMenuEntry::subtitleText() const
{
    return m_data.available ? m_data.option.subtitle : lockedNote;
}

QString SelectorMenuEntry::trailingMark() const
{
    if (!m_data.available)
        return QStringLiteral("download");
    return m_data.current ? QStringLiteral("check") : QString();
}

QSize SelectorMenuEntry::sizeHint() const
{
    // These sums repeat the layout of paintEvent() and have to change together with it. For a
    // title of 100, a badge text of 40 and a subtitle of 150, the text column is max(100 + 70,
    // 150) = 170 and the row 40 + 170 + 40 = 250 wide.
    const int title = QFontMetrics(pixelFont(font(), 13, QFont::DemiBold)).horizontalAdvance(m_data.option.value);
    const int subtitle = QFontMetrics(pixelFont(font(), 11)).horizontalAdvance(subtitleText());
    int badge = 0;
    if (m_data.badge)
        badge = 6 + 24 + QFontMetrics(pixelFont(font(), 9, QFont::Bold)).horizontalAdvance(m_data.badge->text);
    const int width = 12 + 16 + 12 + std::max(title + badge, subtitle) + 12 + 16 + 12;
    // Past 460 the row stops growing and paintEvent() shortens the title and subtitle with an
    // ellipsis.
    return QSize(std::clamp(width, 240, 460), rowHeight);
}

QRect SelectorMenuEntry::trailingRect() const
{
    // Shared by the painting and the tooltip test, so the mark and its sensitive area stay
    // together. In a row 250 wide and 48 high it starts at x = 222, y = 16.
    return QRect(width() - 12 - 16, (height() - 16) / 2, 16, 16);
}

void SelectorMenuEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the whole locked row is faded, its badge included.
    if (!m_data.available)
        p.setOpacity(0.42);
    if (m_data.available && (underMouse() || hasFocus())) {
        // Hover and focus share the fill, but only focus adds the outline. The constructor turned
        // the common focus ring over to this painting, so without the outline keyboard users would
        // lose sight of the current row.
        p.setPen(hasFocus() ? QPen(themeColor(ColorRole::primary), 1.0) : Qt::NoPen);
        p.setBrush(themeColor(ColorRole::chip));
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 1.5, -2.5, -1.5), 8, 8);
    }
    const QColor tone = themeColor(m_textColor);
    const QColor muted = themeColor(ColorRole::muted);

    int x = 12;
    p.setFont(MaterialIcons::font(16));
    p.setPen(m_data.available ? tone : muted);
    p.drawText(QRect(x, 0, 16, height()), Qt::AlignCenter,
               m_data.available ? m_data.option.icon.name : QStringLiteral("lock"));
    x += 16 + 12;

    const QRect trailing = trailingRect();
    const int textRight = trailing.left() - 8;
    const QFont titleFont = pixelFont(font(), 13, QFont::DemiBold);
    const QFont badgeFont = pixelFont(font(), 9, QFont::Bold);
    int badgeWidth = 0;
    // The leading 6 is the gap after the title; the rest is padding, icon, icon gap, text and
    // padding. The icon's room is counted even for a badge without an icon.
    if (m_data.badge)
        badgeWidth = 6 + 6 + 11 + 3 + QFontMetrics(badgeFont).horizontalAdvance(m_data.badge->text) + 6;
    // In the row 250 wide, textRight is 214 and x is 40, so a badge of 72 leaves 102 for a title
    // of 100. The floor of 20 keeps the space positive when the badge takes nearly everything.
    const int titleSpace = std::max(20, textRight - x - badgeWidth);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(m_data.option.value, Qt::ElideRight, titleSpace);
    p.setFont(titleFont);
    p.setPen(m_data.available ? themeColor(ColorRole::text) : tone);
    // As wide as the shortened title rather than the space it was allowed, so that the badge
    // follows directly after the text.
    const QRect titleRect(x, 7, titleMetrics.horizontalAdvance(title) + 1, 18);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    if (m_data.badge) {
        const QColor colour = themeColor(m_data.badge->role);
        const int bx = titleRect.right() + 6;
        // The gap of 6 is already contained in bx, so it is taken off the width again.
        const QRectF badge(bx, 9, badgeWidth - 6, 14);
        p.setPen(QPen(withOpacity(colour, 0.5), 0.8));
        p.setBrush(withOpacity(colour, 0.12));
        p.drawRoundedRect(badge, 4, 4);
        int ix = bx + 6;
        if (!m_data.badge->icon.isEmpty()) {
            p.setFont(MaterialIcons::font(11));
            p.setPen(colour);
            p.drawText(QRect(ix, 9, 11, 14), Qt::AlignCenter, m_data.badge->icon);
            ix += 11 + 3;
        }
        QFont spaced = badgeFont;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        p.setFont(spaced);
        p.setPen(colour);
        p.drawText(QRect(ix, 9, int(badge.right()) - ix, 14), Qt::AlignLeft | Qt::AlignVCenter, m_data.badge->text);
    }

    const QFont subtitleFont = pixelFont(font(), 11);
    p.setFont(subtitleFont);
    p.setPen(m_data.available ? tone : themeColor(ColorRole::accent));
    p.drawText(QRect(x, 26, textRight - x, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subtitleFont).elidedText(subtitleText(), Qt::ElideRight, textRight - x));

    const QString mark = trailingMark();
    if (!mark.isEmpty()) {
        p.setFont(MaterialIcons::font(16));
        p.setPen(mark == QLatin1String("check") ? themeColor(ColorRole::accent) : muted);
        p.drawText(trailing, Qt::AlignCenter, mark);
    }
}

bool SelectorMenuEntry::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The sensitive area reaches 4 pixels beyond the 16-pixel mark on each side, which makes
        // it 24 by 24.
        if (!m_data.available && trailingRect().adjusted(-4, -4, 4, 4).contains(help->pos()))
            QToolTip::showText(help->globalPos(), downloadTip, this);
        else
            QToolTip::hideText();
        // The event ends here, so the base class does not go on to its own tooltip handling.
        return true;
    }
    // The highlight depends on underMouse(), so the row is repainted when the pointer enters or
    // leaves.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

void SelectorMenuEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through click() so that the keyboard takes the same path as the mouse, including
        // the clicked signal the popup listens to; click() does nothing on a disabled row.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The owner is the Qt parent, which deletes the popup with it, but the popup flag still makes this
// a window of its own with global coordinates.
SelectorMenuPopup::SelectorMenuPopup(ColorRole textColor, ColorRole borderColor, QWidget *owner)
    : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_textColor(textColor),
      m_borderColor(borderColor)
{
    setObjectName(QStringLiteral("SelectorMenuPopup"));
    PopupAccessibility::install();
    WindowBackdrop::prepare(this);
    auto *layout = new QVBoxLayout(this);
    // The shadow's width is part of the margins, so the rows lie inside the card and not on the
    // shadow.
    layout->setContentsMargins(shadow + 4, shadow + 6, shadow + 4, shadow + 6);
    layout->setSpacing(0);
    // Ties the window's size to the layout's size hint, the same hint the selector uses to place
    // the popup.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SelectorMenuPopup::setEntries(const QList<SelectorMenuEntryData> &entries)
{
    // Rows are added or removed at the end only, and the remaining ones are refilled below. Going
    // from 5 entries to 3 deletes the last two; deleting a row also takes it out of the layout.
    while (m_entries.size() > entries.size())
        delete m_entries.takeLast();
    while (m_entries.size() < entries.size()) {
        auto *entry = new SelectorMenuEntry(m_textColor, this);
        layout()->addWidget(entry);
        connect(entry, &QAbstractButton::clicked, this, [this, entry] {
            if (!entry->data().available)
                return;
            // The value is taken before hiding and calling out, since the callback may lead to new
            // entries for this row. Hiding comes first so that the popup is already closed when
            // the owner reacts.
            const QString value = entry->data().option.value;
            hide();
            if (onChosen)
                onChosen(value);
        });
        m_entries.append(entry);
    }
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_entries[i]->setData(entries[i]);
    adjustSize();
}

void SelectorMenuPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card sits 2 pixels above the centre of the margin and the rings are moved 2 down. The
    // widest ring, 8, therefore just fills the window: its top is 6 - 8 + 2 = 0, and the bottom
    // works out the same way.
    const QRectF card = QRectF(rect()).adjusted(shadow, shadow - 2, -shadow, -shadow - 2);
    // Elevation: a few soft rings under the card.
    p.setPen(Qt::NoPen);
    // Four rings, of 8, 6, 4 and 2 pixels, are laid over one another. Where all overlap, close to
    // the card, their opacity adds up to about 0.13, and it fades outward to 0.035.
    for (int ring = shadow; ring > 0; ring -= 2) {
        QColor ink = themeColor(ColorRole::artShade);
        ink.setAlphaF(0.035f);
        p.setBrush(ink);
        p.drawRoundedRect(card.adjusted(-ring, -ring + 2, ring, ring + 2), radius + ring, radius + ring);
    }
    p.setPen(QPen(themeColor(m_borderColor), 1.0));
    p.setBrush(themeColor(ColorRole::composerMenu));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void SelectorMenuPopup::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Uses the same insets and radius as the card in paintEvent(); if one changes alone, the
    // window's shape and the drawn card no longer match.
    WindowBackdrop::shapeRounded(this, rect().adjusted(shadow, shadow - 2, -shadow, -shadow - 2), radius);
}

void SelectorMenuPopup::showEvent(QShowEvent *event)
{
    // Read as its selector is ("Model: …").
    if (parentWidget())
        setAccessibleName(parentWidget()->accessibleName());
    QFrame::showEvent(event);
    // Focus starts on the current entry, else on the first one that can be chosen.
    SelectorMenuEntry *start = nullptr;
    for (SelectorMenuEntry *entry : m_entries) {
        // The first enabled row is taken provisionally and gives way to the current one if that is
        // enabled too. A locked current entry thus leaves focus on the first available row, and a
        // list with all rows locked sets no focus.
        if (entry->isEnabled() && (entry->data().current || !start))
            start = entry;
        if (start && start->data().current)
            break;
    }
    if (start)
        start->setFocus(Qt::PopupFocusReason);
}

void SelectorMenuPopup::moveFocus(int step)
{
    const qsizetype count = m_entries.size();
    if (count == 0)
        return;
    // Without a focused row the search counts from row 0, so a step down tries row 1 first.
    qsizetype index = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (m_entries[i]->hasFocus())
            index = i;
    }
    for (qsizetype n = 1; n <= count; ++n) {
        // Adding count * n keeps the sum from going negative before the remainder is taken. With 4
        // rows, index 0 and step -1, the first try is (0 - 1 + 4) % 4 = 3, the last row. At n =
        // count the search is back at its start, so a single enabled row keeps the focus and a
        // fully locked list ends without a change.
        SelectorMenuEntry *candidate = m_entries[(index + step * n + count * n) % count];
        if (candidate->isEnabled()) {
            candidate->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void SelectorMenuPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Closes without calling onChosen, so the owner's value stays as it was.
        hide();
        return;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        moveFocus(1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        moveFocus(-1);
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}
