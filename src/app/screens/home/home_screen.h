#pragma once

#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/image_template.h"
#include "models/project_item.h"
#include "models/studio_execution_mode.h"
#include "models/video_template.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/home_controller.h"

class AppSidebar;
class IdleWork;
class CircularProgressIndicator;
class CloudManagementScreen;
class GenerationFeed;
class ImageTemplateGallery;
class MyLibraryScreen;
class PromptInputBar;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class ReadyThenShow;
class TopBar;
class VideoTemplateGallery;

// The signed-in workspace: the top bar over a body that is the cloud GPU screen alone,
// or the side panel beside the work area (the feed, a template gallery, the library
// page, the enhancer welcome card or the empty state) with the composer floating at its
// bottom. Its logic lives in one HomeController (opened when the screen first shows,
// disposed with it); the screen draws the controller's state, drives the composer and
// shows the notices.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    // What the work area shows, in the order of precedence.
    enum class WorkArea { loading, library, videoGallery, imageGallery, feed, enhancerCard, emptyState };

    // How the screen is made: whole in its constructor, or (at sign-in) its frame with the
    // top bar, the side panel's frame and the feed at once and the rest (the side panel's
    // content, the composer, the enhancer card, the empty state) in turns of the loop's
    // slicer that follow, so that the first frames show the workspace while those are
    // still being made.
    enum class Build { now, inParts };

    // `services`: the ones its controller works with.
    HomeScreen(bool isDark, std::function<void()> onToggleTheme, QWidget *parent = nullptr,
               StudioServices services = StudioServices::current(), Build build = Build::now);
    ~HomeScreen() override;

    bool isDark() const { return m_isDark; }
    void setIsDark(bool isDark);
    std::function<void()> onToggleTheme;

    static constexpr int composerMaxWidth = 760;
    static constexpr int composerMargin = 20;
    static constexpr int modelNoticeMs = 2000;

    // Every part of the workspace is made (at once when it is made whole).
    bool isWhole() const { return m_whole; }

    HomeController *controller() const { return m_controller; }
    TopBar *topBar() const { return m_topBar; }
    AppSidebar *sidebar() const { return m_sidebar; }
    // Work ahead of need in idle turns: while the cloud tab shows, the side panel that the
    // return to the studio shows is made and readied, hidden.
    IdleWork *workAhead() const { return m_ahead; }
    // The composer, or null on the cloud and library tabs.
    PromptInputBar *composer() const;
    GenerationFeed *feed() const { return m_feed; }
    CloudManagementScreen *cloudScreen() const;
    MyLibraryScreen *libraryScreen() const;
    ImageTemplateGallery *imageGallery() const { return m_imageGallery; }
    VideoTemplateGallery *videoGallery() const { return m_videoGallery; }
    QWidget *workAreaWidget() const { return m_workArea; }
    // The body shows the cloud screen alone.
    bool showsCloud() const;
    WorkArea workArea() const;
    QString emptyStateText() const;
    // The composer's studioTab for a tab ("image", …; none on history); the cloud and
    // library tabs have no composer.
    static ComposerState::StudioTab studioTabFor(SidebarTab tab);

    // The project operations of the side panel and the galleries.
    QCoro::Task<void> _handleCreateNewProject();
    QCoro::Task<void> _handleCreateNewImageProject();
    QCoro::Task<void> _handleCreateNewVideoProject();
    QCoro::Task<void> _handleCreateNewVoiceProject();
    QCoro::Task<void> _handleCreateNewEnhanceProject();
    QCoro::Task<void> _handleSelectProject(QString projectId);
    QCoro::Task<void> _handleRename(QString projectId, QString title);
    QCoro::Task<void> _handleTogglePin(ProjectItem project);
    QCoro::Task<void> _handleDelete(ProjectItem project);
    QCoro::Task<void> _handleStartImageProjectWithTemplate(ImageTemplate imageTemplate);
    QCoro::Task<void> _handleStartProjectWithTemplate(VideoTemplate videoTemplate);

    // A template used from a gallery or the side panel.
    void _useImageTemplate(const ImageTemplate &imageTemplate);
    void _useVideoTemplate(const VideoTemplate &videoTemplate);
    // A model chosen in the side panel's mode page.
    void _selectImageModel(const QString &name);
    void _selectVideoModel(const QString &name);
    void _selectEnhancerModel(const QString &name);

    bool _shouldShowImageTemplates() const { return m_controller->_shouldShowImageTemplates(); }
    bool _shouldShowVideoTemplates() const { return m_controller->_shouldShowVideoTemplates(); }
    QWidget *_buildEnhancerHeroBadge(const QString &label, const QString &icon);

signals:
    // The last part of a screen made in parts is made.
    void madeWhole();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Builds the top bar the first time, then hands it the current inputs in place.
    void updateTopBar();
    // Brings every child in line with the controller's state.
    void refresh();
    void updateBody();
    void startStudioAfresh();
    // Makes the side panel that the return from the cloud tab shows, hidden, ahead of it.
    void prepareFreshSidebar();
    void updateComposer();
    void updateWorkArea();
    void placeComposer();
    // A composer made held (not shown, not placed) polished in steps, then placed.
    std::function<bool(const QDeadlineTimer &)> readyingHeldComposer();
    // Shows and places a held composer.
    void releaseComposer();
    // Puts the composer's Tab stops where a screen built whole has them.
    void composerStopsAfterTheTopBar();
    // Made whole, or (the first one of a screen made in parts) its form over the turns
    // that follow.
    // `shownTab`, when given, stands for the controller's tab in the inputs it is made with.
    AppSidebar *buildSidebar(bool inParts = false, std::optional<SidebarTab> shownTab = std::nullopt);
    // The side panel of the return from the cloud tab, made hidden.
    AppSidebar *buildFreshSidebar();
    void makeCloudScreen();
    // The library page goes (one being readied is called off).
    void dropLibrary();
    // Puts the Tab stops of a side panel's form made after the screen before the rest of
    // the screen's, where a screen built whole has them.
    void sidebarStopsFirst();
    // The Tab stops inside `root` (less those inside `except`) in the window's Tab order.
    QList<QWidget *> stopsInside(const QWidget *root, const QWidget *except = nullptr) const;
    // Puts `stops` one after the other right after `previous`.
    static void chainAfter(QWidget *previous, const QList<QWidget *> &stops);
    QWidget *buildEnhancerCard();
    QWidget *buildEmptyState();
    // The parts a screen made in parts makes after its first frames, one a turn; each is
    // also made at once where it is needed before its turn.
    void ensureEnhancerCard();
    void ensureEmptyState();
    // Queues the parts of a screen made in parts (at its first show).
    void startParts();
    bool makeNextPart(const QDeadlineTimer &deadline);
    QCoro::Task<void> createProject(HomeController::ProjectKind kind);
    void showNotice(const QString &text, const QString &icon, int durationMs);
    // A template was loaded: the keyboard focus goes to the composer's prompt, the field
    // to look at and edit next (the gallery that had it goes away).
    void focusPrompt();
    // Gives the composer's prompt the keyboard focus at once.
    void focusPromptNow();

    bool m_isDark;
    StudioServices m_services;
    HomeController *m_controller = nullptr;
    bool m_opened = false;
    bool m_whole = false;
    // A screen made in parts has not shown yet: its parts wait.
    bool m_partsWait = false;
    // The composer waits for its turn (a screen made in parts), then is made hidden and
    // readied (polished, laid out) over the turns that follow before it shows.
    bool m_composerWaits = false;
    bool m_composerHeld = false;
    std::function<bool(const QDeadlineTimer &)> m_readying;

    QVBoxLayout *m_column = nullptr;
    TopBar *m_topBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_studio = nullptr;
    QWidget *m_cloudPage = nullptr;
    QPointer<CloudManagementScreen> m_cloud;
    AppSidebar *m_sidebar = nullptr;
    // The side panel made ahead for the return from the cloud tab (hidden until then).
    AppSidebar *m_freshSidebar = nullptr;
    IdleWork *m_ahead = nullptr;
    // The switch of the body between the studio and the cloud screen: the one to show is
    // readied behind the one that shows. The body shows the cloud screen.
    ReadyThenShow *m_bodySwitch = nullptr;
    bool m_cloudShown = false;
    // The readying of the studio behind the cloud screen brings its composer and work area up to date.
    bool m_bringingStudio = false;
    QWidget *m_workArea = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_libraryPage = nullptr;
    QPointer<MyLibraryScreen> m_library;
    // The library page is made and readied behind what the work area shows.
    ReadyThenShow *m_libraryReadying = nullptr;
    ImageTemplateGallery *m_imageGallery = nullptr;
    VideoTemplateGallery *m_videoGallery = nullptr;
    GenerationFeed *m_feed = nullptr;
    QWidget *m_enhancerCard = nullptr;
    QWidget *m_emptyState = nullptr;
    QLabel *m_emptyText = nullptr;
    QPointer<PromptInputBar> m_composer;
};
