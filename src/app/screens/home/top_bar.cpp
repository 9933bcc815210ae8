// The workspace's top bar: a floating card whose row shows more the wider it is.
#include "screens/home/top_bar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QToolButton>

#include "screens/downloads/downloads_screen.h"
#include "screens/home/top_bar_parts.h"
#include "screens/root/window_page_stack.h"
#include "services/studio_services.h"
#include "services/downloads/model_download_service.h"
#include "services/engine/engine_process_manager.h"
#include "theme/theme_transition.h"
#include "theme/typography.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/accessible_role.h"

namespace {

// The card's margin from the window's edges and the row's padding inside it.
constexpr int kMarginX = 8;
// The shadow in paintEvent reaches 6 below the card (4 of spread and 2 of offset), so a smaller
// margin would cut it off at the bar's lower edge.
constexpr int kMarginY = 6;
constexpr int kPaddingX = 12;
constexpr int kCardRadius = 16;

QFrame *verticalDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("TopBarDivider"));
    line->setFixedSize(1, 22);
    return line;
}

} // namespace

// The tests take the row's width, not the bar's. A row of 1200 gets the title, the long buy label
// and the long pill labels, but neither the project chip nor the segmented theme switch.
TopBar::Parts TopBar::partsFor(int w)
{
    Parts parts;
    parts.title = w >= 980;
    parts.longPillLabels = w >= 1150;
    parts.projectChip = w >= 1350;
    parts.segmentedTheme = w >= 1220;
    parts.longBuyLabel = !(w < 1100);
    return parts;
}

// Margin and padding count on both sides, 40 in all: a bar of 1260 has a row of 1220. The
// constructor gives the layout the same margins, and the two must stay in step or the parts would
// change at the wrong widths.
int TopBar::rowWidthFor(int barWidth)
{
    return barWidth - 2 * (kMarginX + kPaddingX);
}

int TopBar::barWidthFor(int rowWidth)
{
    return rowWidth + 2 * (kMarginX + kPaddingX);
}

// Makes every part once, whatever the mode or width, and leaves it to applyInputs and applyWidth
// at the end to fill in texts and hide what does not apply. Both use the part pointers without
// null checks, except for the side-panel button, so they can run only after all the parts exist.
TopBar::TopBar(Inputs inputs, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(preferredHeight);
    // The row never forces the window wider: parts it has no room for are cut.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Toasts show below the bar: its controls stay in reach while one shows.
    AppToast::keepClear(this);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(kMarginX + kPaddingX, kMarginY, kMarginX + kPaddingX, kMarginY);
    // With no automatic spacing every gap is an item or a box margin of its own, which lets a gap
    // disappear together with the part it belongs to.
    m_row->setSpacing(0);

    // 1. The side-panel button.
    if (m_callbacks.onToggleSidebar) {
        // Without the callback the pointer stays null, which applyInputs checks before it touches
        // the button.
        m_sidebarButton = new QToolButton(this);
        m_sidebarButton->setObjectName(QStringLiteral("TopBarSidebar"));
        m_sidebarButton->setProperty("role", "icon-button");
        m_sidebarButton->setIconSize(QSize(20, 20));
        connect(m_sidebarButton, &QToolButton::clicked, this, [this] {
            if (m_callbacks.onToggleSidebar)
                m_callbacks.onToggleSidebar();
        });
        m_row->addWidget(m_sidebarButton);
        m_row->addSpacing(6);
    }

    // 2. and 3. The brand mark and the title.
    auto *brand = plainLabel(
        QStringLiteral("✦"),
        {.font = TextRole::brandMark, .objectName = QStringLiteral("TopBarBrand"), .wrap = false, .parent = this});
    brand->setAlignment(Qt::AlignCenter);
    brand->setFixedSize(34, 34);
    // The mark is a picture of the brand, not a text to read out.
    brand->setAccessibleName(QStringLiteral("Halvex logo"));
    AccessibleRole::set(brand, QAccessible::Graphic);
    m_row->addWidget(brand);
    m_title = plainLabel(QString(), {.objectName = QStringLiteral("TopBarTitle"), .wrap = false, .parent = this});
    QFont titleFont = Typography::font(TextRole::barTitle);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    m_title->setFont(titleFont);
    // The gap lives inside the box, so hiding the box at narrow widths takes the 10 pixels along
    // with the title.
    m_titleBox = gapped(m_title, 10);
    m_row->addWidget(m_titleBox);

    // 4. The divider.
    m_row->addSpacing(10);
    m_row->addWidget(verticalDivider(this));
    m_row->addSpacing(10);

    // 5. The mode switch.
    auto *modes = new QFrame(this);
    modes->setObjectName(QStringLiteral("TopBarModeSwitch"));
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(3, 3, 3, 3);
    modeRow->setSpacing(2);
    const bool cloud = cloudShown();
    m_localPill = new ModePill(QStringLiteral("memory"), QStringLiteral("Local"), !cloud, modes);
    m_cloudPill = new ModePill(QStringLiteral("cloud"), QStringLiteral("Cloud"), cloud, modes);
    for (auto [pill, mode] :
         {std::pair{m_localPill, StudioExecutionMode::local}, std::pair{m_cloudPill, StudioExecutionMode::cloud}}) {
        // The lambda outlives the loop, so it captures the mode by value, from a plain local
        // because some compilers refuse to capture a structured binding.
        const StudioExecutionMode value = mode;
        // A click only passes the wanted mode on. The bar's own inputs, and the selection drawn
        // from them, follow when setInputs brings the new mode.
        connect(pill, &QAbstractButton::clicked, this, [this, value] {
            if (m_callbacks.onSetExecutionMode)
                m_callbacks.onSetExecutionMode(value);
        });
        modeRow->addWidget(pill);
    }
    modes->setFixedHeight(34);
    // The pills never give up room: the chips elide first.
    modes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->addWidget(modes, 0, Qt::AlignVCenter);

    // 6. The project chip.
    auto *chip = new ElidingLabel(this);
    chip->setObjectName(QStringLiteral("TopBarProject"));
    chip->setFont(Typography::font(TextRole::captionStrong));
    chip->setMaximumWidth(180);
    chip->setFixedHeight(28);
    // Kept as a plain QWidget pointer, which applyInputs casts back to ElidingLabel without a
    // check; the chip must stay of that type.
    m_projectChip = chip;
    m_projectBox = gapped(chip, 10);
    m_row->addWidget(m_projectBox, 0, Qt::AlignVCenter);

    // 7. The flexible space, never less than a gap between the two ends of the row.
    m_row->addSpacing(10);
    m_row->addStretch(1);

    // 8. and 9. The engine and cloud chips.
    m_engineChip = new EngineStatusChip(m_inputs.engineOnline, m_inputs.deviceName,
                                        StudioServices::current().engineManager(), this);
    m_engineChip->setFixedHeight(30);
    m_row->addWidget(m_engineChip, 0, Qt::AlignVCenter);
    // A hidden widget takes no room in a layout but a spacer does, so this gap is remembered and
    // shrunk to 0 in local mode. The fixed spacing after the cloud chip stays in both modes.
    m_cloudGaps.append(addGap(8));
    m_cloudChip = new CloudStatusChip(m_inputs.cloudConnected, this);
    m_row->addWidget(m_cloudChip);
    m_row->addSpacing(10);

    // 11. The credits and the buy button, in cloud mode.
    auto *pill = new RowButton(this);
    pill->setObjectName(QStringLiteral("TopBarCredits"));
    auto *star = plainLabel(QStringLiteral("✦"),
                            {.objectName = QStringLiteral("TopBarCreditsStar"), .wrap = false, .parent = pill});
    star->setAccessibleName(QStringLiteral("Credits"));
    AccessibleRole::set(star, QAccessible::Graphic);
    pill->row()->addWidget(star);
    m_creditsText = plainLabel(
        QString(),
        {.font = TextRole::label, .objectName = QStringLiteral("TopBarCreditsText"), .wrap = false, .parent = pill});
    pill->row()->addWidget(m_creditsText);
    pill->setToolTip(QStringLiteral("Buy credits"));
    // The credits pill and the buy button ask for the same action.
    connect(pill, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onBuyCredits)
            m_callbacks.onBuyCredits();
    });
    m_creditsPill = pill;
    pill->setFixedHeight(30);
    m_row->addWidget(pill, 0, Qt::AlignVCenter);
    m_cloudGaps.append(addGap(8));
    m_buyButton = new QPushButton(QStringLiteral("+ Buy Credits"), this);
    m_buyButton->setObjectName(QStringLiteral("TopBarBuy"));
    m_buyButton->setCursor(Qt::PointingHandCursor);
    m_buyButton->setFixedHeight(28);
    connect(m_buyButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onBuyCredits)
            m_callbacks.onBuyCredits();
    });
    m_row->addWidget(m_buyButton, 0, Qt::AlignVCenter);

    // 12. The downloads button.
    m_row->addSpacing(8);
    m_downloadsButton = new DownloadsTopBarButton(StudioServices::current().downloadService(), this);
    connect(m_downloadsButton, &QAbstractButton::clicked, this, &TopBar::openDownloads);
    m_downloadsButton->setFixedHeight(32);
    m_row->addWidget(m_downloadsButton, 0, Qt::AlignVCenter);
    m_row->addSpacing(8);

    // 13. The theme switch, in either form.
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("themeToggle"));
    m_toggle->setProperty("role", "icon-button");
    m_toggle->setIconSize(QSize(20, 20));
    m_switch = new ThemeSwitch(m_inputs.isDark, this);
    m_switch->setFixedHeight(30);
    m_switch->setObjectName(QStringLiteral("themeToggle"));
    // Both forms sit side by side in the row and applyWidth shows one of them. They share an
    // object name, so a lookup by name can find the hidden one; themeToggle() returns the one in
    // use.
    for (QToolButton *form : {static_cast<QToolButton *>(m_switch), m_toggle}) {
        // The switch shows the theme picked in the frame after the press.
        ThemeTransition::answersAtOnce(form);
        form->setCursor(Qt::PointingHandCursor);
        connect(form, &QToolButton::clicked, this, [this] {
            if (m_callbacks.onToggleTheme)
                m_callbacks.onToggleTheme();
        });
        m_row->addWidget(form, 0, Qt::AlignVCenter);
    }
    // The two calls set different things: applyInputs what depends on the inputs, applyWidth what
    // depends on the room. Neither overwrites the other, so each can later run alone, on new
    // inputs or on a resize.
    applyInputs();
    applyWidth(rowWidthFor(width()));
}

void TopBar::setInputs(Inputs inputs)
{
    // Equal inputs end here, which spares the icons and the layout a needless update; any
    // difference applies the whole set again.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    applyInputs();
}

// Writes the whole of m_inputs to the parts without comparing field by field. The pill labels, the
// buy label and the visibility of the title, project chip and theme forms are left to applyWidth.
void TopBar::applyInputs()
{
    const Inputs &in = m_inputs;
    const bool cloud = cloudShown();
    if (m_sidebarButton) {
        const QString tip = in.isSidebarCollapsed ? QStringLiteral("Expand sidebar")
                                                  : QStringLiteral("Collapse sidebar");
        m_sidebarButton->setToolTip(tip);
        m_sidebarButton->setAccessibleName(tip);
        m_sidebarButton->setIcon(MaterialIcons::icon(
            in.isSidebarCollapsed ? QStringLiteral("menu") : QStringLiteral("menu_open"), 20, ColorRole::muted));
    }
    m_title->setText(in.title);
    m_localPill->setSelected(!cloud);
    m_cloudPill->setSelected(cloud);
    static_cast<ElidingLabel *>(m_projectChip)->setFullText(in.subtitle);
    m_engineChip->setStatus(in.engineOnline, in.deviceName);

    // The cloud mode's parts and the gaps beside them.
    m_cloudChip->setConnected(in.cloudConnected);
    const QString amount = _fmt(in.credits) + QStringLiteral(" Credits");
    m_creditsText->setText(amount);
    m_creditsPill->setText(amount);
    m_creditsPill->setAccessibleName(amount);
    for (QWidget *part : {static_cast<QWidget *>(m_cloudChip), static_cast<QWidget *>(m_creditsPill),
                          static_cast<QWidget *>(m_buyButton)})
        part->setVisible(cloud);
    for (QSpacerItem *gap : std::as_const(m_cloudGaps))
        gap->changeSize(cloud ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer resized after it was added to a layout takes effect only once that layout is
    // invalidated.
    m_row->invalidate();

    // Tooltip and icon name the theme a press leads to, not the current one: a dark bar offers
    // "Switch to light" with the light_mode icon.
    const QString tip = in.isDark ? QStringLiteral("Switch to light") : QStringLiteral("Switch to dark");
    m_toggle->setIcon(MaterialIcons::icon(in.isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), 20,
                                          ColorRole::muted));
    m_switch->setDark(in.isDark);
    for (QToolButton *form : {static_cast<QToolButton *>(m_switch), m_toggle}) {
        form->setToolTip(tip);
        form->setAccessibleName(tip);
    }
}

// Does what addSpacing does but returns the item, so that it can be resized later. The layout owns
// it; m_cloudGaps only points to it.
QSpacerItem *TopBar::addGap(int width)
{
    auto *gap = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addSpacerItem(gap);
    return gap;
}

TopBar::~TopBar() = default;

// Moves the child into a new box whose left margin is the gap. Callers show or hide the returned
// box rather than the child, since hiding the child alone would leave the gap open.
QWidget *TopBar::gapped(QWidget *child, int gapBefore)
{
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(gapBefore, 0, 0, 0);
    layout->setSpacing(0);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

QToolButton *TopBar::themeToggle() const
{
    return m_parts.segmentedTheme ? static_cast<QToolButton *>(m_switch) : m_toggle;
}

void TopBar::applyWidth(int rowWidth)
{
    const Parts parts = partsFor(rowWidth);
    // The default Parts are all false, which is also the right answer for a narrow row. Without
    // the flag the first call at such a width would return here and leave the title and both theme
    // forms visible.
    if (m_partsKnown && parts == m_parts)
        return;
    m_partsKnown = true;
    m_parts = parts;
    m_titleBox->setVisible(parts.title);
    m_localPill->setLabel(parts.longPillLabels ? QStringLiteral("Local Engine") : QStringLiteral("Local"));
    m_cloudPill->setLabel(parts.longPillLabels ? QStringLiteral("Rent GPU") : QStringLiteral("Cloud"));
    m_projectBox->setVisible(parts.projectChip);
    const QString label = parts.longBuyLabel ? QStringLiteral("+ Buy Credits") : QStringLiteral("+ Credits");
    m_buyButton->setText(label);
    // The accessible name follows the visible text, so both change together at the 1100 threshold.
    m_buyButton->setAccessibleName(label);
    m_switch->setVisible(parts.segmentedTheme);
    m_toggle->setVisible(!parts.segmentedTheme);
}

void TopBar::resizeEvent(QResizeEvent *event)
{
    // Uses the new size from the event, less margins and padding: at a bar width of 1019 the row
    // is 979 and the title hides, at 1020 it shows.
    applyWidth(rowWidthFor(event->size().width()));
    QWidget::resizeEvent(event);
}

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    // A soft shadow: a few widening rings under the card.
    QColor shadow = themeColor(ColorRole::topbarShadow);
    // Read before the loop, because each ring overwrites the alpha of the same colour object.
    const float alpha = shadow.alphaF();
    painter.setPen(Qt::NoPen);
    // Goes from the widest ring to the narrowest, with 0.1, 0.2, 0.3 and 0.4 of the theme's shadow
    // alpha. Each ring covers the next smaller one's area too, so the layers add up towards the
    // card and fade outwards. The offset of 2 makes the shadow fall downwards.
    for (int i = 4; i >= 1; --i) {
        shadow.setAlphaF(alpha * (5 - i) / 10.0f);
        painter.setBrush(shadow);
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kCardRadius + i, kCardRadius + i);
    }
    painter.setBrush(themeColor(ColorRole::surface));
    painter.setPen(QPen(themeColor(ColorRole::cardBorder), 1));
    // The half-pixel inset centres the 1-pixel border on whole pixels, which keeps its straight
    // edges sharp under antialiasing.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

void TopBar::openDownloads()
{
    // Each call makes a new page. A downloadsPage function that returns null opens nothing.
    QWidget *page = m_options.downloadsPage ? m_options.downloadsPage() : new DownloadsScreen(nullptr);
    if (!page)
        return;
    if (WindowPageStack *stack = WindowPageStack::of(this)) {
        stack->push(page);
        return;
    }
    // No page stack around the bar: the page opens as a window of its own, and its
    // back control closes it.
    if (auto *screen = qobject_cast<DownloadsScreen *>(page)) {
        // The page is deleted when it closes, so the callback holds a guarded pointer and does
        // nothing once the window is gone. A page of another type gets no back action here and
        // relies on the window's own close control.
        QPointer<QWidget> window(page);
        screen->onBack = [window] {
            if (window)
                window->close();
        };
    }
    // Set only on this path, after the return for a page stack; a parentless window has no owner
    // that would delete it.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setWindowTitle(QStringLiteral("Downloads & model storage"));
    page->resize(window()->size());
    page->show();
}

QString TopBar::_fmt(qint64 value)
{
    QString digits = QString::number(value);
    const int start = digits.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Works from the right, so an inserted comma never shifts the places still to come: 1234567
    // becomes "1234,567", then "1,234,567". Stopping at `start` keeps a comma from leading the
    // digits: "-123" has its first candidate at 1, right after the sign, and stays as it is.
    for (qsizetype at = digits.size() - 3; at > start; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}
