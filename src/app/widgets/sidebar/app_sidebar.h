#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/image_template.h"
#include "models/project_item.h"
#include "models/sidebar_tab.h"
#include "models/video_template.h"
#include "services/studio_services.h"
#include "widgets/account/settings_dialog.h"
#include "widgets/common/idle_work.h"
#include "widgets/sidebar/mode_page.h"

class AnimatedValue;
class EnhancerModePanel;
class HistoryPanel;
class ImageModePanel;
class QFrame;
class QStackedWidget;
class QVBoxLayout;
class QTimer;
class SidebarAccountCard;
class ReadyThenShow;
class SidebarRail;
class SidebarTabTile;
class VideoModePanel;
class VoiceModePanel;

// The workspace's side panel: the narrow rail or the full panel with its tabs, the
// account card, the project history and one panel per mode.
class AppSidebar : public QWidget
{
    Q_OBJECT
public:
    // What the workspace tells the panel; a rebuild of the workspace brings new ones.
    struct Inputs
    {
        bool isCollapsed = false;
        QList<ProjectItem> projectItems;
        std::optional<QString> selectedProjectId;
        SidebarTab selectedTab = SidebarTab::history;
    };

    // What the panel tells the workspace (the optional callback the workspace leaves
    // unset is not offered); an unset one does nothing.
    struct Callbacks
    {
        std::function<void()> onCreateNewProject;
        std::function<void()> onCreateNewVoiceProject;
        std::function<void()> onCreateNewVideoProject;
        std::function<void()> onCreateNewImageProject;
        std::function<void()> onCreateNewEnhanceProject;
        std::function<void(SidebarTab)> onTabChanged;
        std::function<void(QString)> onProjectSelected;
        std::function<void(QString, QString)> onRenameProject;
        std::function<void(ProjectItem)> onTogglePin;
        std::function<void(ProjectItem)> onDeleteProject;
        std::function<void()> onExpand;
        std::function<void(VideoTemplate)> onVideoTemplateSelected;
        std::function<void(QString)> onVideoModelSelected;
        std::function<void(ImageTemplate)> onImageTemplateSelected;
        std::function<void(QString)> onImageModelSelected;
        std::function<void(QString)> onEnhancerModelSelected;
        std::function<void()> onOpenCloud;
    };

    // How the panel is made: whole in its constructor, or (in a workspace made in parts)
    // its frame at once and its form (the rail, or the tabs, the content and the account
    // card) by makeMore in the turns that follow: made hidden with the inputs the panel
    // was made with, then given the inputs of the moment, polished and laid out, and
    // shown whole.
    enum class Build { now, inParts };

    AppSidebar(Inputs inputs, Callbacks callbacks, QWidget *parent = nullptr, Build build = Build::now);
    ~AppSidebar() override;

    // The form shows (at once for a panel made whole).
    bool isMade() const { return !m_making; }
    // The next part of a panel made in parts, up to the deadline; true when its form shows.
    bool makeMore(const QDeadlineTimer &deadline);

    // A rebuild of the workspace: new values for the data inputs, applied in place (the
    // search text, a rename in progress and the panels' own state survive).
    void setInputs(Inputs inputs);
    // The inputs as last given, with the tab the panel itself chose since.
    const Inputs &inputs() const { return m_inputs; }
    const Callbacks &callbacks() const { return m_callbacks; }

    bool isCollapsed() const { return m_inputs.isCollapsed; }
    SidebarTab selectedTab() const { return m_inputs.selectedTab; }

    static constexpr int railWidth = 72;
    static constexpr int panelWidth = 318;

    // The parts of the two forms; each form is made the first time it shows, or ahead.
    SidebarRail *rail() const { return m_rail; }
    HistoryPanel *historyPanel() const { return m_history; }
    SidebarTabTile *tabTile(SidebarTab tab) const;
    SidebarAccountCard *accountCard() const { return m_accountCard; }
    // The page the content area shows now (the history or a mode panel).
    QWidget *currentContent() const;
    // A page chosen before it was made is being readied, and shows when it is.
    bool readiesPage() const { return m_readyingTab.has_value(); }
    // A hidden panel that is to show soon (one made ahead of its turn) readies a page
    // chosen before it is made as a panel that shows does, rather than making it at once.
    void setReadiesWhileHidden(bool readies) { m_readiesHidden = readies; }
    // The cross-fade of the content area when the page it shows changes, over
    // contentFadeMs: 0 shows what showed before (a picture of it over the new page), 1
    // the new page alone.
    static constexpr int contentFadeMs = 200;
    AnimatedValue *contentFade() const { return m_contentFade; }
    // The picture of what showed before, over the new page while the fade runs.
    QWidget *contentFadeCover() const { return m_fadeCover; }
    ImageModePanel *imagePanel() const { return m_imagePanel; }
    VideoModePanel *videoPanel() const { return m_videoPanel; }
    EnhancerModePanel *enhancerPanel() const { return m_enhancerPanel; }
    VoiceModePanel *voicePanel() const { return m_voicePanel; }

    // Work ahead of need, in idle turns that begin a while after the panel first paints:
    // the mode pages not made yet (and the full form while the rail shows) are built
    // hidden, laid out and painted once off screen, so that opening one only shows it. A
    // page opened before its turn is readied the same way in turns of the slicer's now
    // lane and shows once ready (at once on a panel that does not show); one made ahead
    // is brought up to date (models on disk) as it first shows, and follows the inputs
    // meanwhile.
    IdleWork *workAhead() const { return m_ahead; }
    // The workspace replaced the panel: it is cut from the services and the workspace,
    // hidden, and deleted in turns of the slicer's ahead lane, a page a turn, then the
    // rest (deleted whole, it would take one long event).
    void retire();

    // Readies the form the panel shows while the panel itself is hidden (a panel made
    // ahead of its turn): polished, laid out and painted once off screen, a bounded piece
    // per call. True when done, or when the panel shows.
    bool readyHidden(const QDeadlineTimer &deadline);

signals:
    // The form of a panel made in parts is made (hidden), before the inputs given since
    // the panel was made reach it.
    void formMade();

public:
    // Shows the settings dialog on a page (0 account, 1 models and paths, 2 defaults)
    // over the window, without waiting for it; a click outside it closes it.
    SettingsDialog *_openSettingsDialog(int initialTab);
    // The tab selection of the top row (rail false) or the rail (rail true).
    void _selectTab(SidebarTab tab, bool rail);

protected:
    // A change of style (a theme's restyle) ends a cross-fade of the content at once: its
    // picture of the page before shows the old look.
    void changeEvent(QEvent *event) override;

private:
    void applyInputs(bool first);
    void ensureForm();
    void switchForm(QWidget *form, QWidget *other);
    QWidget *buildFullPanel();
    void buildRail();
    void applySelectedTab();
    void selectTiles();
    void queueAhead();
    bool fullFormAhead(const QDeadlineTimer &deadline, IdleWork::Piece &readying);
    // Where a page made ahead stands between two turns.
    struct PageAhead
    {
        IdleWork::Piece polishing;
        bool layOut = false;
        IdleWork::Piece painting;
        // The user waits for the page (its tab is chosen): more of it a turn.
        bool waitedFor = false;
    };
    // A step a turn; for a page the user waits for, in a turn whose share has grown (a
    // steadily busy loop), the steps that fit in it.
    bool pageAhead(SidebarTab tab, const QDeadlineTimer &deadline, PageAhead &ahead);
    // One step: made, a part built, its widgets polished, laid out, painted; true when the
    // page is ready. `stalled` says the step could do nothing yet.
    bool pageAheadStep(SidebarTab tab, const QDeadlineTimer &deadline, PageAhead &ahead, bool &stalled);
    // A mode page chosen on a panel that shows, not made (or made ahead in part) yet: it
    // would be built in the click's turn, longer than a frame. It is readied as the work
    // ahead readies a page, in turns of the slicer's now lane, and shows (with its
    // cross-fade) once ready; meanwhile the tab shows selected and the content area what
    // it showed.
    bool needsReadying(SidebarTab tab) const;
    void readyThenShow(SidebarTab tab);
    ModePage *pageOf(SidebarTab tab) const;
    // Where a part made ahead waits, at its size: outside its parent.
    static QRect outOfSight(QSize size);
    ModePage *makePage(SidebarTab tab, ModePage::Build how);
    void showContent(QWidget *page);
    QPixmap contentPicture() const;
    void showFade(qreal t);
    void endFade();
    QWidget *contentFor(SidebarTab tab);
    void refreshPanels();
    // Deletes the next page of a retired panel; true when the rest is to go.
    bool deleteNextPart();
    void updateAccount();
    void onAccountMenu(const QString &value);

    // The services installed when it was made.
    StudioServices m_services;
    QFrame *m_frame = nullptr;
    QVBoxLayout *m_forms = nullptr;
    SidebarRail *m_rail = nullptr;
    QWidget *m_full = nullptr;
    QList<SidebarTabTile *> m_tabTiles;
    QWidget *m_tabsBox = nullptr;
    QStackedWidget *m_content = nullptr;
    HistoryPanel *m_history = nullptr;
    ImageModePanel *m_imagePanel = nullptr;
    VideoModePanel *m_videoPanel = nullptr;
    EnhancerModePanel *m_enhancerPanel = nullptr;
    VoiceModePanel *m_voicePanel = nullptr;
    SidebarAccountCard *m_accountCard = nullptr;
    AnimatedValue *m_contentFade = nullptr;
    QWidget *m_fadeCover = nullptr;
    // The page fading in (it carries an opacity effect until the fade ends).
    QPointer<QWidget> m_fadingPage;
    AnimatedValue *m_widthAnimation = nullptr;
    QTimer *m_refreshTimer = nullptr;
    IdleWork *m_ahead = nullptr;
    ReadyThenShow *m_pageReadying = nullptr;
    IdleWork::Piece m_readyHidden;
    // A panel made in parts: the inputs it was made with, until its form is made; then
    // the form's readying, until it shows.
    std::optional<Inputs> m_firstInputs;
    IdleWork::Piece m_readyForm;
    bool m_making = false;
    // Made ahead and not shown yet; of those, the ones painted ahead (ready to show).
    QSet<const QWidget *> m_aheadPages;
    QSet<const QWidget *> m_readiedPages;
    // The tab whose page is being readied to show.
    std::optional<SidebarTab> m_readyingTab;
    bool m_fullAhead = false;
    bool m_readiesHidden = false;
    // Painted at least once (the window's back buffer holds its pixels).
    bool m_painted = false;
    Inputs m_inputs;
    Callbacks m_callbacks;
};
