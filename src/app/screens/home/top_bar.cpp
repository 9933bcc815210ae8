// The workspace's top bar.
#include "screens/home/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "widgets/common/material_icons.h"

TopBar::TopBar(QString title_, QString subtitle_, qint64 credits_, bool engineOnline_,
               bool cloudConnected_, bool isDark_, std::function<void()> onToggleTheme_,
               std::function<void()> onBuyCredits_, bool isSidebarCollapsed_,
               std::function<void()> onToggleSidebar_, StudioExecutionMode executionMode_,
               std::function<void(StudioExecutionMode)> onSetExecutionMode_, QString deviceName_,
               QWidget *parent)
    : QWidget(parent), title(std::move(title_)), subtitle(std::move(subtitle_)), credits(credits_),
      engineOnline(engineOnline_), cloudConnected(cloudConnected_), isDark(isDark_),
      onToggleTheme(std::move(onToggleTheme_)), onBuyCredits(std::move(onBuyCredits_)),
      isSidebarCollapsed(isSidebarCollapsed_), onToggleSidebar(std::move(onToggleSidebar_)),
      executionMode(executionMode_), onSetExecutionMode(std::move(onSetExecutionMode_)),
      deviceName(std::move(deviceName_))
{
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(preferredHeight);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", "bar");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(new QLabel(title, this));
    row->addStretch(1);
    const QString tip = isDark ? QStringLiteral("Switch to light") : QStringLiteral("Switch to dark");
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("themeToggle"));
    m_toggle->setProperty("role", "icon-button");
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
    m_toggle->setIcon(MaterialIcons::icon(isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"),
                                         20, ColorRole::text));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        if (onToggleTheme)
            onToggleTheme();
    });
    row->addWidget(m_toggle);
}

TopBar::~TopBar() = default;

QString TopBar::_fmt(qint64 value)
{
    return QString::number(value);
}
