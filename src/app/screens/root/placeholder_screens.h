#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "models/studio_execution_mode.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

// Stand-ins for the workspace and its top bar until they are built: each shows the
// screen's name and takes the inputs the real screen takes, so the gate and the
// downloads-only window can be wired and tested before the real screens land.

// A page with the screen's name and room for the stand-in's own controls.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &screenName, QWidget *parent = nullptr);
    QString screenName() const { return m_name; }

protected:
    QVBoxLayout *content() const { return m_content; }
    QToolButton *addLink(const QString &text, std::function<void()> action);

private:
    QString m_name;
    QVBoxLayout *m_content = nullptr;
};

class HomeScreenPlaceholder : public PlaceholderPage
{
    Q_OBJECT
public:
    HomeScreenPlaceholder(bool isDark, std::function<void()> onToggleTheme, QWidget *parent = nullptr);

    bool isDark() const { return m_isDark; }
    void setIsDark(bool isDark);
    std::function<void()> onToggleTheme;

private:
    bool m_isDark;
    QToolButton *m_toggle = nullptr;
};

// The top bar's stand-in: shows the values it was given and offers the theme switch.
class TopBarPlaceholder : public QWidget
{
    Q_OBJECT
public:
    TopBarPlaceholder(QString title, QString subtitle, qint64 credits, bool engineOnline,
                      bool cloudConnected, bool isDark, std::function<void()> onToggleTheme,
                      std::function<void()> onBuyCredits, bool isSidebarCollapsed,
                      std::function<void()> onToggleSidebar, StudioExecutionMode executionMode,
                      std::function<void(StudioExecutionMode)> onSetExecutionMode,
                      QString deviceName, QWidget *parent = nullptr);

    const QString title;
    const QString subtitle;
    const qint64 credits;
    const bool engineOnline;
    const bool cloudConnected;
    const bool isDark;
    const std::function<void()> onToggleTheme;
    const std::function<void()> onBuyCredits;
    const bool isSidebarCollapsed;
    const std::function<void()> onToggleSidebar;
    const StudioExecutionMode executionMode;
    const std::function<void(StudioExecutionMode)> onSetExecutionMode;
    const QString deviceName;

    QToolButton *themeToggle() const { return m_toggle; }

private:
    QToolButton *m_toggle = nullptr;
};
