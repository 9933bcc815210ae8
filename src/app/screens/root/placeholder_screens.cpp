/*
 * Lays out a vertically centred page that names itself and a fixed-height bar that prints its
 * constructor values, each with a theme button. Clicks leave through std::function callbacks, and
 * neither widget switches its own theme state: the owner reacts and then calls setIsDark() on the
 * page. The bar has no such setter and its values are const, so showing other values takes a new
 * bar. Both theme buttons share the object name "themeToggle" and the wording of themeTooltip().
 */
#include "screens/root/placeholder_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/taverin_theme.h"
#include "theme/typography.h"
#include "widgets/common/material_icons.h"

namespace {

// The parent owns the label, so callers keep the pointer only when they need to set something more
// on it.
QLabel *caption(const QString &text, qreal size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Typography::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Names the theme a click leads to, not the current one: isDark true gives "Switch to light".
QString themeTooltip(bool isDark)
{
    return isDark ? QStringLiteral("Switch to light") : QStringLiteral("Switch to dark");
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString &screenName, QWidget *parent)
    : QWidget(parent), m_name(screenName)
{
    setObjectName(screenName);
    auto *column = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which keeps the block
    // between them centred as links are added.
    column->addStretch(1);
    column->addWidget(caption(screenName, 28, QFont::ExtraBold, this));
    auto *note = caption(QStringLiteral("This screen is not built yet."), 13, QFont::Normal, this);
    note->setProperty("role", "muted");
    column->addWidget(note);
    // Starts empty and is filled by addLink(). Subclass constructors may call that at once,
    // because this base constructor has already run.
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    m_content->setContentsMargins(0, 16, 0, 0);
    column->addLayout(m_content);
    column->addStretch(1);
}

QToolButton *PlaceholderPage::addLink(const QString &text, std::function<void()> action)
{
    auto *link = new QToolButton(this);
    link->setText(text);
    link->setProperty("role", "icon-button");
    link->setProperty("tone", "info");
    link->setCursor(Qt::PointingHandCursor);
    // The button keeps its own copy of the action, and an empty one makes the click do nothing.
    connect(link, &QToolButton::clicked, this, [action] {
        if (action)
            action();
    });
    m_content->addWidget(link, 0, Qt::AlignHCenter);
    return link;
}

HomeScreenPlaceholder::HomeScreenPlaceholder(bool isDark, std::function<void()> onToggleTheme_,
                                             QWidget *parent)
    : PlaceholderPage(QStringLiteral("HomeScreen"), parent), onToggleTheme(std::move(onToggleTheme_)),
      m_isDark(isDark)
{
    // The lambda reads the public member at each click, so a callback assigned later takes effect
    // without reconnecting.
    m_toggle = addLink(QString(), [this] {
        if (onToggleTheme)
            onToggleTheme();
    });
    m_toggle->setObjectName(QStringLiteral("themeToggle"));
    // Must follow the assignment of m_toggle, which setIsDark() uses without a null check; it also
    // gives the button its first text.
    setIsDark(isDark);
}

// Updates only the flag and the text and never calls onToggleTheme, so the owner can call it from
// inside that callback without a loop.
void HomeScreenPlaceholder::setIsDark(bool isDark)
{
    m_isDark = isDark;
    m_toggle->setText(themeTooltip(isDark));
}

// Strings and callbacks are moved into the members, so the body must read title or deviceName, not
// the emptied parameters.
TopBarPlaceholder::TopBarPlaceholder(QString title_, QString subtitle_, qint64 credits_, bool engineOnline_,
                                     bool cloudConnected_, bool isDark_, std::function<void()> onToggleTheme_,
                                     std::function<void()> onBuyCredits_, bool isSidebarCollapsed_,
                                     std::function<void()> onToggleSidebar_,
                                     StudioExecutionMode executionMode_,
                                     std::function<void(StudioExecutionMode)> onSetExecutionMode_,
                                     QString deviceName_, QWidget *parent)
    : QWidget(parent), title(std::move(title_)), subtitle(std::move(subtitle_)), credits(credits_),
      engineOnline(engineOnline_), cloudConnected(cloudConnected_), isDark(isDark_),
      onToggleTheme(std::move(onToggleTheme_)), onBuyCredits(std::move(onBuyCredits_)),
      isSidebarCollapsed(isSidebarCollapsed_), onToggleSidebar(std::move(onToggleSidebar_)),
      executionMode(executionMode_), onSetExecutionMode(std::move(onSetExecutionMode_)),
      deviceName(std::move(deviceName_))
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(64);
    // A QWidget subclass needs this attribute to paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", "bar");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);

    auto *brand = new QLabel(title, this);
    brand->setFont(Typography::font(14, QFont::ExtraBold));
    row->addWidget(brand);
    row->addWidget(caption(subtitle, 12, QFont::DemiBold, this));
    row->addWidget(caption(executionMode == StudioExecutionMode::local ? QStringLiteral("Local Engine")
                                                                       : QStringLiteral("Rent GPU"),
                           12, QFont::Normal, this));
    row->addStretch(1);
    // The device name counts only while the engine is online: online without a name shows
    // "Online", and offline hides a name that was given.
    const QString engine = engineOnline ? (deviceName.isEmpty() ? QStringLiteral("Online") : deviceName)
                                        : QStringLiteral("Offline");
    row->addWidget(caption(QStringLiteral("Engine: ") + engine, 12.5, QFont::Normal, this));
    row->addWidget(caption(cloudConnected ? QStringLiteral("Cloud: Connected") : QStringLiteral("Cloud: Offline"),
                           12.5, QFont::Normal, this));
    // The fixed locale groups digits the same way whatever the default locale is: 1234567 becomes
    // "1,234,567 Credits".
    row->addWidget(caption(QLocale(QLocale::English, QLocale::UnitedStates).toString(credits)
                               + QStringLiteral(" Credits"),
                           13, QFont::DemiBold, this));

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("themeToggle"));
    m_toggle->setProperty("role", "icon-button");
    m_toggle->setToolTip(themeTooltip(isDark));
    // The button has an icon and no text, so screen readers need this name.
    m_toggle->setAccessibleName(themeTooltip(isDark));
    m_toggle->setIcon(MaterialIcons::icon(isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"),
                                         20, ColorRole::text));
    m_toggle->setIconSize(QSize(20, 20));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (onToggleTheme)
            onToggleTheme();
    });
    row->addWidget(m_toggle);
}
