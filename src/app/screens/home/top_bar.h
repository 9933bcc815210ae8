#pragma once

#include <QList>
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
class QSpacerItem;
class QToolButton;
class ThemeSwitch;

// The workspace's top bar: brand and project title, the side-panel button, the
// execution-mode pills, the engine and cloud chips, the downloads button, the credits
// with the buy action and the theme toggle. Its callbacks are fixed when it is made;
// the workspace hands it new inputs in place.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    // What the bar shows.
    struct Inputs
    {
        QString title;
        QString subtitle;
        qint64 credits = 0;
        bool engineOnline = false;
        bool cloudConnected = false;
        bool isDark = true;
        bool isSidebarCollapsed = false;
        StudioExecutionMode executionMode = StudioExecutionMode::local;
        QString deviceName;
        bool operator==(const Inputs &) const = default;
    };

    // What the bar's controls ask for; without onToggleSidebar there is no side-panel
    // button, an unset other one does nothing.
    struct Callbacks
    {
        std::function<void()> onToggleTheme;
        std::function<void()> onBuyCredits;
        std::function<void()> onToggleSidebar;
        std::function<void(StudioExecutionMode)> onSetExecutionMode;
    };

    TopBar(Inputs inputs, Callbacks callbacks, QWidget *parent = nullptr);
    ~TopBar() override;

    // Preferred height.
    static constexpr int preferredHeight = 64;

    const Inputs &inputs() const { return m_inputs; }
    const Callbacks &callbacks() const { return m_callbacks; }
    // Brings the texts, the credits, the chips, the pills and the theme toggle in line
    // with new inputs, keeping the bar and its parts; the same inputs change nothing.
    void setInputs(Inputs inputs);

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
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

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

    // The parts, for tests and the workspace (none where the inputs leave one out: the
    // cloud chip, the credits and the buy button are there in cloud mode only).
    QToolButton *sidebarButton() const { return m_sidebarButton; }
    QLabel *titleLabel() const { return m_title; }
    ModePill *localPill() const { return m_localPill; }
    ModePill *cloudPill() const { return m_cloudPill; }
    QWidget *projectChip() const { return m_projectChip; }
    EngineStatusChip *engineChip() const { return m_engineChip; }
    CloudStatusChip *cloudChip() const { return cloudShown() ? m_cloudChip : nullptr; }
    QAbstractButton *creditsPill() const { return cloudShown() ? m_creditsPill : nullptr; }
    QPushButton *buyButton() const { return cloudShown() ? m_buyButton : nullptr; }
    DownloadsTopBarButton *downloadsButton() const { return m_downloadsButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyWidth(int rowWidth);
    void applyInputs();
    bool cloudShown() const { return m_inputs.executionMode == StudioExecutionMode::cloud; }
    QWidget *gapped(QWidget *child, int gapBefore);
    QSpacerItem *addGap(int width);

    Inputs m_inputs;
    Options m_options;
    Callbacks m_callbacks;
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
    QLabel *m_creditsText = nullptr;
    QPushButton *m_buyButton = nullptr;
    // The gaps that open beside the cloud chip, the credits and the buy button in cloud mode.
    QList<QSpacerItem *> m_cloudGaps;
    DownloadsTopBarButton *m_downloadsButton = nullptr;
    QToolButton *m_toggle = nullptr;
    ThemeSwitch *m_switch = nullptr;
};
