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

QLabel *caption(const QString &text, qreal size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Typography::font(size, weight));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

template <typename F> void callIfSet(const F &callback)
{
    if (callback)
        callback();
}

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
    column->addStretch(1);
    column->addWidget(caption(screenName, 28, QFont::ExtraBold, this));
    auto *note = caption(QStringLiteral("This screen is not built yet."), 13, QFont::Normal, this);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);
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
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setForegroundRole(QPalette::Link);
    connect(link, &QToolButton::clicked, this, [action] {
        if (action)
            action();
    });
    m_content->addWidget(link, 0, Qt::AlignHCenter);
    return link;
}

LoginScreenPlaceholder::LoginScreenPlaceholder(std::function<void()> onCreateAccount_,
                                               std::function<void()> onForgotPassword_,
                                               QString initialMessage_, QWidget *parent)
    : PlaceholderPage(QStringLiteral("LoginScreen"), parent), onCreateAccount(std::move(onCreateAccount_)),
      onForgotPassword(std::move(onForgotPassword_)), initialMessage(std::move(initialMessage_))
{
    if (!initialMessage.isNull()) {
        auto *banner = caption(initialMessage, 13, QFont::DemiBold, this);
        banner->setObjectName(QStringLiteral("successBanner"));
        banner->setStyleSheet(QStringLiteral("color: #34D17B;"));
        banner->setWordWrap(true);
        content()->addWidget(banner);
    }
    addLink(QStringLiteral("Create one"), [this] { callIfSet(onCreateAccount); });
    addLink(QStringLiteral("Forgot password?"), [this] { callIfSet(onForgotPassword); });
}

RegisterScreenPlaceholder::RegisterScreenPlaceholder(std::function<void()> onSignIn_, QWidget *parent)
    : PlaceholderPage(QStringLiteral("RegisterScreen"), parent), onSignIn(std::move(onSignIn_))
{
    addLink(QStringLiteral("Sign in"), [this] { callIfSet(onSignIn); });
}

ForgotPasswordScreenPlaceholder::ForgotPasswordScreenPlaceholder(
    std::function<void()> onSignIn_, std::function<void(QString)> onResetComplete_, QWidget *parent)
    : PlaceholderPage(QStringLiteral("ForgotPasswordScreen"), parent), onSignIn(std::move(onSignIn_)),
      onResetComplete(std::move(onResetComplete_))
{
    addLink(QStringLiteral("Sign in"), [this] { callIfSet(onSignIn); });
}

HomeScreenPlaceholder::HomeScreenPlaceholder(bool isDark, std::function<void()> onToggleTheme_,
                                             QWidget *parent)
    : PlaceholderPage(QStringLiteral("HomeScreen"), parent), onToggleTheme(std::move(onToggleTheme_)),
      m_isDark(isDark)
{
    m_toggle = addLink(QString(), [this] {
        if (onToggleTheme)
            onToggleTheme();
    });
    setIsDark(isDark);
}

void HomeScreenPlaceholder::setIsDark(bool isDark)
{
    m_isDark = isDark;
    m_toggle->setText(themeTooltip(isDark));
}

DownloadsScreenPlaceholder::DownloadsScreenPlaceholder(QWidget *parent)
    : PlaceholderPage(QStringLiteral("DownloadsScreen"), parent)
{
}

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
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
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
    const QString engine = engineOnline ? (deviceName.isEmpty() ? QStringLiteral("Online") : deviceName)
                                        : QStringLiteral("Offline");
    row->addWidget(caption(QStringLiteral("Engine: ") + engine, 12.5, QFont::Normal, this));
    row->addWidget(caption(cloudConnected ? QStringLiteral("Cloud: Connected") : QStringLiteral("Cloud: Offline"),
                           12.5, QFont::Normal, this));
    row->addWidget(caption(QLocale(QLocale::English, QLocale::UnitedStates).toString(credits)
                               + QStringLiteral(" Credits"),
                           13, QFont::DemiBold, this));

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("themeToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setToolTip(themeTooltip(isDark));
    const QColor iconColor = palette().color(QPalette::WindowText);
    m_toggle->setIcon(MaterialIcons::icon(isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"),
                                         20, iconColor));
    m_toggle->setIconSize(QSize(20, 20));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (onToggleTheme)
            onToggleTheme();
    });
    row->addWidget(m_toggle);
}
