#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/studio_execution_mode.h"

class CloudStatusChip;
class DownloadsTopBarButton;
class EngineStatusChip;
class ModePill;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class ThemeSwitch;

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

    // The theme toggle (object name "themeToggle") in the form the width gives it: the
    // icon button, or the segmented switch from 1220 on.
    QToolButton *themeToggle() const;

    // Digits grouped by three with ",": 2450 → "2,450", -1234 → "-1,234".
    static QString _fmt(qint64 value);

    // The downloads page it opens. Unset: a DownloadsScreen. The bar reaches the engine
    // and the downloads through the installed services.
    struct Options
    {
        std::function<QWidget *()> downloadsPage;
    };
    static Options options();
    static void setOptions(const Options &options);

    // What the inner row shows at its width W (every test is "at least", except the
    // compact buy label, used below 1100).
    struct Parts
    {
        bool title = false;          // W >= 980
        bool longPillLabels = false; // W >= 1150: "Local Engine" / "Rent GPU"
        bool projectChip = false;    // W >= 1350
        bool segmentedTheme = false; // W >= 1220
        bool longBuyLabel = false;   // W >= 1100: "+ Buy Credits"
        bool operator==(const Parts &) const = default;
    };
    static Parts partsFor(int rowWidth);
    // The inner row's width in a bar of `barWidth`, and back.
    static int rowWidthFor(int barWidth);
    static int barWidthFor(int rowWidth);
    Parts parts() const { return m_parts; }

    // Pushes the downloads page over the window (on its page stack; a window of its own
    // where there is none).
    void openDownloads();

    // The parts, for tests and the workspace (none where the inputs leave one out).
    QToolButton *sidebarButton() const { return m_sidebarButton; }
    QLabel *titleLabel() const { return m_title; }
    ModePill *localPill() const { return m_localPill; }
    ModePill *cloudPill() const { return m_cloudPill; }
    QWidget *projectChip() const { return m_projectChip; }
    EngineStatusChip *engineChip() const { return m_engineChip; }
    CloudStatusChip *cloudChip() const { return m_cloudChip; }
    QAbstractButton *creditsPill() const { return m_creditsPill; }
    QPushButton *buyButton() const { return m_buyButton; }
    DownloadsTopBarButton *downloadsButton() const { return m_downloadsButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyWidth(int rowWidth);
    QWidget *gapped(QWidget *child, int gapBefore);

    QHBoxLayout *m_row = nullptr;
    Parts m_parts;
    bool m_partsKnown = false;
    QToolButton *m_sidebarButton = nullptr;
    QWidget *m_titleBox = nullptr;
    QLabel *m_title = nullptr;
    ModePill *m_localPill = nullptr;
    ModePill *m_cloudPill = nullptr;
    QWidget *m_projectBox = nullptr;
    QWidget *m_projectChip = nullptr;
    EngineStatusChip *m_engineChip = nullptr;
    CloudStatusChip *m_cloudChip = nullptr;
    QAbstractButton *m_creditsPill = nullptr;
    QPushButton *m_buyButton = nullptr;
    DownloadsTopBarButton *m_downloadsButton = nullptr;
    QToolButton *m_toggle = nullptr;
    ThemeSwitch *m_switch = nullptr;
};
