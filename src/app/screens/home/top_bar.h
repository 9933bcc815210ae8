#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "models/studio_execution_mode.h"

class QToolButton;

// The workspace's top bar: brand and project title, the side-panel button, the
// execution-mode pills, the engine and cloud chips, the downloads button, the credits
// with the buy action and the theme toggle. Its thirteen inputs never change; the
// workspace builds a new bar when they do.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    TopBar(QString title, QString subtitle, qint64 credits, bool engineOnline,
           bool cloudConnected, bool isDark, std::function<void()> onToggleTheme,
           std::function<void()> onBuyCredits, bool isSidebarCollapsed,
           std::function<void()> onToggleSidebar, StudioExecutionMode executionMode,
           std::function<void(StudioExecutionMode)> onSetExecutionMode, QString deviceName,
           QWidget *parent = nullptr);
    ~TopBar() override;

    // Preferred height.
    static constexpr int preferredHeight = 64;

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

    // The theme toggle (object name "themeToggle").
    QToolButton *themeToggle() const { return m_toggle; }

    // Digits grouped by three with ",": 2450 → "2,450", -1234 → "-1,234".
    static QString _fmt(qint64 value);

private:
    QToolButton *m_toggle = nullptr;
};
