// The signed-in workspace: top bar, side panel, work area, composer and notices.
#include "screens/home/home_screen.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "features/cloud_mode/presentation/screens/cloud_management_screen.h"
#include "screens/home/centred_flow.h"
#include "screens/home/template_notice.h"
#include "screens/home/top_bar.h"
#include "screens/library/my_library_screen.h"
#include "services/engine/api_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "theme/typography.h"
#include "widgets/account/credit_top_up_dialog.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/first_frame.h"
#include "loop/turn_slicer.h"
#include "widgets/common/idle_work.h"
#include "widgets/common/ready_then_show.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/composer/composer_input_row.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/templates/image_template_gallery.h"
#include "widgets/templates/video_template_gallery.h"

using Kind = HomeController::ProjectKind;

namespace {

// Gives null when there is no composer, as on the cloud and library tabs, so callers test one
// pointer instead of two.
ComposerState *stateOf(PromptInputBar *composer)
{
    return composer ? composer->state() : nullptr;
}

AppSidebar::Inputs sidebarInputsOf(const HomeController *c)
{
    AppSidebar::Inputs inputs;
    inputs.isCollapsed = c->sidebarCollapsed();
    inputs.projectItems = c->projectItems();
    inputs.selectedProjectId = c->currentProject() ? std::optional<QString>(c->currentProject()->id) : std::nullopt;
    inputs.selectedTab = c->selectedTab();
    return inputs;
}

} // namespace

// Build::now makes the whole screen here. Build::inParts leaves the composer, the empty state and
// the enhancer card to makeNextPart(), which begins at the first show. m_composerWaits is set in
// the initialiser list because the refresh() at the end would otherwise make the composer at once.
HomeScreen::HomeScreen(bool isDark, std::function<void()> onToggleTheme_, QWidget *parent, StudioServices services,
                       Build build)
    : QWidget(parent), onToggleTheme(std::move(onToggleTheme_)), m_isDark(isDark), m_services(services),
      m_composerWaits(build == Build::inParts)
{
    setObjectName(QStringLiteral("HomeScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("role", "page");
    // Made before the widgets: the side panel, the feed and the top bar below all read from it
    // while they are built.
    m_controller = new HomeController(services, this);
    m_ahead = new IdleWork(this);
    m_bodySwitch = new ReadyThenShow(this);
    m_bodySwitch->showsInATurnOfItsOwn = true;
    m_libraryReadying = new ReadyThenShow(this);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("workspaceBody"));
    m_studio = new QWidget(m_body);
    auto *row = new QHBoxLayout(m_studio);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = buildSidebar(build == Build::inParts);
    // Widgets made later join the end of the window's focus chain, so the panel's new stops have
    // to be moved to their place when it reports them.
    connect(m_sidebar, &AppSidebar::formMade, this, &HomeScreen::sidebarStopsFirst);
    // The panel keeps its own width and fills the body's height, its content from the top.
    row->addWidget(m_sidebar, 0);

    m_workArea = new QWidget(m_studio);
    m_workArea->setObjectName(QStringLiteral("workArea"));
    auto *area = new QVBoxLayout(m_workArea);
    area->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_workArea);
    area->addWidget(m_stack);
    // The composer is a child of the work area but in no layout. This filter is how it learns of a
    // resize and gets placed again.
    m_workArea->installEventFilter(this);
    row->addWidget(m_workArea, 1);

    m_loadingPage = new QWidget(m_stack);
    auto *loading = new QVBoxLayout(m_loadingPage);
    auto *spinner = new CircularProgressIndicator(m_loadingPage);
    spinner->setObjectName(QStringLiteral("workspaceSpinner"));
    spinner->setColorRole(ColorRole::accent);
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    // The first page added to a QStackedWidget becomes its current one, so the spinner shows until
    // updateWorkArea() chooses another page.
    m_stack->addWidget(m_loadingPage);

    m_libraryPage = new QWidget(m_stack);
    auto *library = new QVBoxLayout(m_libraryPage);
    library->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_libraryPage);

    m_feed = new GenerationFeed(m_controller, m_stack);
    m_stack->addWidget(m_feed);
    // In a build by parts both pages may still be made before their turn, when updateWorkArea()
    // needs one; the ensure functions then find it and do nothing.
    if (build == Build::now) {
        ensureEnhancerCard();
        ensureEmptyState();
    }

    m_body->addWidget(m_studio);
    m_cloudPage = new QWidget(m_body);
    auto *cloud = new QVBoxLayout(m_cloudPage);
    cloud->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_cloudPage);

    updateTopBar();
    m_column->addWidget(m_body, 1);

    HomeController *c = m_controller;
    // All these signals lead to the same refresh(), which reads everything anew from the
    // controller. One user action can set off several of them, so refresh() and what it calls must
    // bear being repeated with nothing changed.
    for (auto signal :
         {&HomeController::projectsChanged, &HomeController::generationsChanged, &HomeController::loadingChanged,
          &HomeController::selectedTabChanged, &HomeController::templatesDismissedChanged,
          &HomeController::sidebarCollapsedChanged, &HomeController::executionModeChanged,
          &HomeController::engineStatusChanged, &HomeController::cloudStatusChanged})
        connect(c, signal, this, &HomeScreen::refresh);
    connect(c, &HomeController::composerModelsRefreshRequested, this, [this] {
        if (ComposerState *state = stateOf(m_composer))
            state->refreshModels();
    });
    connect(c, &HomeController::errorToast, this,
            [this](const QString &message) { AppToast::showError(this, message); });
    // The submission goes back to the composer that exists now, which need not be the one that
    // sent it. If there is none, nothing is restored.
    connect(c, &HomeController::submissionRefused, this, [this](const PromptSubmission &submission) {
        if (ComposerState *state = stateOf(m_composer))
            state->restoreRefused(submission);
    });
    connect(m_services.authService(), &AuthService::changed, this, &HomeScreen::updateTopBar);
    // Brings the widgets to the controller's present state. In a build by parts updateComposer()
    // returns early here, because m_composerWaits is still set.
    refresh();
    if (build == Build::now) {
        m_whole = true;
        return;
    }
    // The parts that the first frames go without come from the first show on (one made
    // hidden behind another screen shows its frame alone first, as one shown at once).
    m_partsWait = true;
}

void HomeScreen::startParts()
{
    // The work the user waits for.
    m_partsWait = false;
    // With a slicer the parts come in separate turns, so the window can paint and take input
    // between them. Without one they are all made right here, with a deadline that never expires.
    // Both ways rely on makeNextPart() returning true only when nothing is left to do.
    if (TurnSlicer *slicer = TurnSlicer::instance()) {
        slicer->add(TurnSlicer::Lane::now, this,
                    [this](const QDeadlineTimer &deadline) { return makeNextPart(deadline); });
    } else {
        while (!makeNextPart(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
    }
}

// Each call does the first thing still missing: side panel, composer, readying of the composer,
// empty state, enhancer card. What is missing is read from the members and not from a step
// counter, so a page that updateWorkArea() made in the meantime is skipped. False means "call
// again"; true comes once, after madeWhole().
bool HomeScreen::makeNextPart(const QDeadlineTimer &deadline)
{
    // One part a turn: each is a few milliseconds of making, polishing or laying out.
    if (!m_sidebar->isMade()) {
        m_sidebar->makeMore(deadline);
        return false;
    }
    if (m_composerWaits) {
        // The wait must end before updateComposer() is called, which makes nothing while it lasts.
        // The hold makes the new composer stay hidden and unplaced until releaseComposer().
        m_composerWaits = false;
        m_composerHeld = true;
        updateComposer();
        // On the cloud or library tab no composer is made, so there is nothing to ready and the
        // next turn goes on with the other parts.
        if (m_composer) {
            composerStopsAfterTheTopBar();
            m_readying = IdleWork::inOrder(
                {readyingHeldComposer(), IdleWork::layingOut(QPointer<QWidget>(m_composer.data()))});
        }
        return false;
    }
    // A readying may take several turns; it is kept in the member until it reports that it is
    // done, and only then is the composer shown.
    if (m_readying) {
        if (!m_readying(deadline))
            return false;
        m_readying = nullptr;
        releaseComposer();
        return false;
    }
    // Also reached when no composer was made and releaseComposer() never ran. A hold left on would
    // keep a later composer hidden and unplaced.
    m_composerHeld = false;
    if (!m_emptyState) {
        ensureEmptyState();
        return false;
    }
    if (!m_enhancerCard) {
        ensureEnhancerCard();
        return false;
    }
    m_whole = true;
    // Bubbles made while the parts were coming may have taken stops of their own between.
    composerStopsAfterTheTopBar();
    emit madeWhole();
    return true;
}

void HomeScreen::composerStopsAfterTheTopBar()
{
    if (!m_composer)
        return;
    // The composer's Tab stops right after the top bar's last, where the whole screen has
    // them: the feed's bubbles made meanwhile follow them.
    const QList<QWidget *> bar = stopsInside(m_topBar);
    // Without a stop in the top bar there is nothing to follow, and the chain stays as it is.
    if (!bar.isEmpty())
        chainAfter(bar.last(), stopsInside(m_composer));
}

void HomeScreen::sidebarStopsFirst()
{
    // The side panel is the first part of a screen made whole: its stops come right where
    // the panel stands in the chain, before the top bar's. Qt moves a widget only after
    // one that takes focus, so the panel takes Tab focus for the time of the move.
    const QList<QWidget *> stops = stopsInside(m_sidebar);
    // The panel's own policy is put back after the move, so the panel itself does not remain a Tab
    // stop through this.
    const Qt::FocusPolicy policy = m_sidebar->focusPolicy();
    m_sidebar->setFocusPolicy(Qt::TabFocus);
    chainAfter(m_sidebar, stops);
    m_sidebar->setFocusPolicy(policy);
}

// Walks the window's focus chain, which is a ring, once round from the window back to itself. The
// result is therefore in Tab order and not in the order of the children. `root` itself is not in
// it, and `except` leaves out one widget's descendants.
QList<QWidget *> HomeScreen::stopsInside(const QWidget *root, const QWidget *except) const
{
    QList<QWidget *> stops;
    QWidget *const start = window();
    for (QWidget *w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus && !(except && except->isAncestorOf(w)))
            stops.append(w);
    return stops;
}

// For a previous P and the stops A and B it sets P before A, then A before B, which gives P, A, B.
// Each stop becomes the anchor of the next; putting them all after P would turn their order round.
// An empty list changes nothing.
void HomeScreen::chainAfter(QWidget *previous, const QList<QWidget *> &stops)
{
    // Stop by stop: Qt moves only the widget named, not its children, and ignores one that
    // takes no focus (a part's own frame).
    for (QWidget *stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

// Called from the constructor, from makeNextPart() and from updateWorkArea(). Whichever comes
// first makes the card, and the test keeps it to one.
void HomeScreen::ensureEnhancerCard()
{
    if (m_enhancerCard)
        return;
    m_enhancerCard = buildEnhancerCard();
    m_stack->addWidget(m_enhancerCard);
}

// Also sets m_emptyText, so it must run before anyone writes the empty state's text.
void HomeScreen::ensureEmptyState()
{
    if (m_emptyState)
        return;
    m_emptyState = buildEmptyState();
    m_stack->addWidget(m_emptyState);
}

// The order matters: the controller is disposed of, then its signals are cut off from this screen,
// so that nothing calls refresh() on widgets that are half gone. Then the filters come off, and
// the body goes last.
HomeScreen::~HomeScreen()
{
    m_controller->dispose();
    // The views that draw the controller go before it does.
    disconnect(m_controller, nullptr, this, nullptr);
    // Nothing of this screen is asked about a child while it goes.
    m_workArea->removeEventFilter(this);
    if (m_composer)
        m_composer->removeEventFilter(this);
    // Left to Qt, the children would be deleted from the first one on, and the controller was made
    // before the body. The feed, which holds a pointer to the controller, would then outlive it.
    delete m_body;
    m_body = nullptr;
}

PromptInputBar *HomeScreen::composer() const
{
    return m_composer;
}

CloudManagementScreen *HomeScreen::cloudScreen() const
{
    return m_cloud;
}

MyLibraryScreen *HomeScreen::libraryScreen() const
{
    return m_library;
}

// May run many times, as a screen can be hidden and shown again. m_opened lets the controller open
// once, and startParts() clears m_partsWait, so the parts are started once too. The composer is
// placed at each show, since the work area may have a new size.
void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        m_controller->open();
    }
    if (m_partsWait)
        startParts();
    placeComposer();
}

// Of the parts that exist, only the top bar is told here. The cloud screen, the library and the
// galleries are given m_isDark when they are made.
void HomeScreen::setIsDark(bool isDark)
{
    if (isDark == m_isDark)
        return;
    m_isDark = isDark;
    updateTopBar();
}

// --- the top bar ---------------------------------------------------------------------

void HomeScreen::updateTopBar()
{
    // The first call makes the bar together with its callbacks; later calls only hand it new
    // inputs. The callbacks are never replaced, so they must read the controller at the time of
    // the click and not capture a value from here.
    TopBar::Inputs inputs;
    inputs.title = QStringLiteral("HALVEX AI");
    const auto &project = m_controller->currentProject();
    inputs.subtitle = project ? project->title : QStringLiteral("Creative Studio");
    const auto &user = m_services.authService()->currentUser();
    inputs.credits = user ? user->credits : 0;
    inputs.engineOnline = m_controller->engineOnline();
    inputs.cloudConnected = m_controller->cloudOnline();
    inputs.isDark = m_isDark;
    inputs.isSidebarCollapsed = m_controller->sidebarCollapsed();
    inputs.executionMode = m_controller->executionMode();
    inputs.deviceName = m_controller->apiService()->deviceName().value_or(QString());
    if (m_topBar) {
        m_topBar->setInputs(std::move(inputs));
        return;
    }
    // The callbacks hold the screen through a QPointer, which turns null when the screen is
    // destroyed, so a late call does nothing.
    QPointer<HomeScreen> self(this);
    TopBar::Callbacks callbacks;
    callbacks.onToggleTheme = [self] {
        if (self && self->onToggleTheme)
            self->onToggleTheme();
    };
    callbacks.onBuyCredits = [self] {
        if (self)
            startDetached(CreditTopUpDialog::show(self, self->m_isDark), "HomeScreen", "The credit top-up");
    };
    callbacks.onToggleSidebar = [self] {
        if (self)
            self->m_controller->setSidebarCollapsed(!self->m_controller->sidebarCollapsed());
    };
    callbacks.onSetExecutionMode = [self](StudioExecutionMode mode) {
        if (self)
            startDetached(self->m_controller->_setExecutionMode(mode, false), "HomeScreen",
                          "Switching the execution mode");
    };
    m_topBar = new TopBar(std::move(inputs), std::move(callbacks), this);
    // Index 0 keeps the bar above the body, whatever the column already holds.
    m_column->insertWidget(0, m_topBar);
}

// --- the side panel ------------------------------------------------------------------

AppSidebar *HomeScreen::buildSidebar(bool inParts, std::optional<SidebarTab> shownTab)
{
    // Used for the first panel and for each fresh one that replaces it after a visit to the cloud
    // screen. All callbacks go to the screen and not to a certain panel, so they work the same for
    // each.
    QPointer<HomeScreen> self(this);
    // Wraps a handler without arguments into a callback that starts its coroutine and does not
    // wait for it. `what` is kept as a bare pointer, so pass only string literals, which outlive
    // the panel.
    auto run = [self](QCoro::Task<void> (HomeScreen::*handler)(), const char *what) {
        return [self, handler, what] {
            if (self)
                startDetached((self.data()->*handler)(), "HomeScreen", what);
        };
    };
    AppSidebar::Callbacks callbacks;
    callbacks.onCreateNewProject = run(&HomeScreen::_handleCreateNewProject, "A new project");
    callbacks.onCreateNewVoiceProject = run(&HomeScreen::_handleCreateNewVoiceProject, "A new voice project");
    callbacks.onCreateNewVideoProject = run(&HomeScreen::_handleCreateNewVideoProject, "A new video project");
    callbacks.onCreateNewImageProject = run(&HomeScreen::_handleCreateNewImageProject, "A new image project");
    callbacks.onCreateNewEnhanceProject = run(&HomeScreen::_handleCreateNewEnhanceProject, "A new enhancement");
    callbacks.onTabChanged = [self](SidebarTab tab) {
        if (self)
            self->m_controller->_handleTabChanged(tab);
    };
    callbacks.onProjectSelected = [self](QString id) {
        if (self)
            startDetached(self->_handleSelectProject(std::move(id)), "HomeScreen", "Selecting a project");
    };
    callbacks.onRenameProject = [self](QString id, QString title) {
        if (self)
            startDetached(self->_handleRename(std::move(id), std::move(title)), "HomeScreen", "Renaming a project");
    };
    callbacks.onTogglePin = [self](ProjectItem project) {
        if (self)
            startDetached(self->_handleTogglePin(std::move(project)), "HomeScreen", "Pinning a project");
    };
    callbacks.onDeleteProject = [self](ProjectItem project) {
        if (self)
            startDetached(self->_handleDelete(std::move(project)), "HomeScreen", "Deleting a project");
    };
    callbacks.onExpand = [self] {
        if (self && self->m_controller->sidebarCollapsed())
            self->m_controller->setSidebarCollapsed(false);
    };
    callbacks.onVideoTemplateSelected = [self](VideoTemplate t) {
        if (self)
            self->_useVideoTemplate(t);
    };
    callbacks.onVideoModelSelected = [self](QString name) {
        if (self)
            self->_selectVideoModel(name);
    };
    callbacks.onImageTemplateSelected = [self](ImageTemplate t) {
        if (self)
            self->_useImageTemplate(t);
    };
    callbacks.onImageModelSelected = [self](QString name) {
        if (self)
            self->_selectImageModel(name);
    };
    callbacks.onEnhancerModelSelected = [self](QString name) {
        if (self)
            self->_selectEnhancerModel(name);
    };
    callbacks.onOpenCloud = [self] {
        if (self)
            self->m_controller->_handleOpenCloud();
    };
    AppSidebar::Inputs inputs = sidebarInputsOf(m_controller);
    // Replaces only the tab the panel is first built with. The controller's own tab stays as it
    // is, and the next setInputs() brings the panel back in line with it.
    if (shownTab)
        inputs.selectedTab = *shownTab;
    return new AppSidebar(std::move(inputs), std::move(callbacks), m_studio,
                          inParts ? AppSidebar::Build::inParts : AppSidebar::Build::now);
}

// --- state to widgets ----------------------------------------------------------------

void HomeScreen::refresh()
{
    // updateBody() runs before the other two because it may start or call off a switch between
    // studio and cloud, and both of them look at m_cloudShown to see whether they may touch their
    // part.
    updateTopBar();
    // While the cloud screen shows, the panel it covers waits for the return, which
    // replaces it.
    if (!m_cloudShown)
        m_sidebar->setInputs(sidebarInputsOf(m_controller));
    // A panel prepared ahead of the return gets each change as well, so it is up to date when
    // startStudioAfresh() puts it in place.
    if (m_freshSidebar)
        m_freshSidebar->setInputs(sidebarInputsOf(m_controller));
    updateBody();
    updateComposer();
    updateWorkArea();
}

bool HomeScreen::showsCloud() const
{
    return m_controller->selectedTab() == SidebarTab::cloud;
}

// Two facts decide: whether the cloud tab is selected, and whether the cloud screen is visible
// (m_cloudShown). When they agree, a switch still under way is cancelled. When they differ, a
// switch is started unless one is running. m_cloudShown changes only when a switch completes, so
// until then the old page remains the valid one.
void HomeScreen::updateBody()
{
    if (showsCloud()) {
        // Chosen again while the studio was being readied for the return: the cloud stays.
        if (m_cloudShown) {
            m_bodySwitch->cancel();
            return;
        }
        if (m_bodySwitch->isUnderWay())
            return;
        // Made hidden and readied behind the studio, which shows on until it is whole: its
        // views are made a step each as it is laid out.
        m_bodySwitch->start(
            [this, ready = IdleWork::Piece()](const QDeadlineTimer &deadline) mutable {
                // The switch calls this piece again and again until it returns true. m_cloud is
                // null when a switch to the cloud starts, so the first call makes the screen and
                // fills `ready`, which the later calls then run.
                if (!m_cloud) {
                    makeCloudScreen();
                    // A stacked widget sizes only its current page. The hidden page takes the
                    // studio's geometry, so that it is laid out at the size it will have when
                    // shown.
                    m_cloudPage->setGeometry(m_studio->geometry());
                    ready = IdleWork::readyingHidden(m_cloudPage);
                    return false;
                }
                return ready(deadline);
            },
            [this] {
                // Set before updateComposer(), which leaves the composer alone as long as the
                // cloud tab is selected but not yet visible. With the flag set, the composer is
                // removed.
                m_cloudShown = true;
                m_body->setCurrentWidget(m_cloudPage);
                updateComposer();
                // The library it covers now goes: the return brings the work area back afresh.
                dropLibrary();
                prepareFreshSidebar();
            });
        return;
    }
    if (!m_cloudShown) {
        // A cloud screen still being readied is dropped: the studio shows on.
        m_bodySwitch->cancel();
        // Cleared at once and deleted later, so the next switch to the cloud finds no screen and
        // makes a new one.
        if (m_cloud) {
            m_cloud->deleteLater();
            m_cloud = nullptr;
        }
        m_body->setCurrentWidget(m_studio);
        return;
    }
    if (m_bodySwitch->isUnderWay())
        return;
    // The return (the cloud screen's own button may have brought us here): the studio
    // starts afresh behind the cloud screen, which shows on until the studio is whole.
    startStudioAfresh();
    m_bodySwitch->start(
        [this, step = 0, ready = IdleWork::Piece()](const QDeadlineTimer &deadline) mutable {
            // The steps run over several turns: 0 makes the composer, 1 polishes, places and
            // releases it, 2 chooses the work area's page, 3 readies the whole studio. None of
            // them starts while the side panel is still readying its page.
            if (m_sidebar->readiesPage())
                return false;
            // A part a turn: the composer made, then polished and placed in steps, the work
            // area's page, then the whole studio readied.
            if (step == 0 || step == 2) {
                // Lets updateComposer() and updateWorkArea() through although the cloud screen is
                // still visible. The flag is up only around these calls, so a refresh() between
                // two turns still leaves the hidden studio alone.
                m_bringingStudio = true;
                if (step++ == 0) {
                    m_composerHeld = true;
                    updateComposer();
                    // On the library tab no composer is made; the empty piece lets step 1 pass at
                    // once.
                    ready = m_composer ? readyingHeldComposer() : IdleWork::Piece();
                } else {
                    updateWorkArea();
                }
                m_bringingStudio = false;
                return false;
            }
            if (step == 1) {
                if (ready && !ready(deadline))
                    return false;
                // Emptied because step 3 takes an empty piece as the sign that the studio's own
                // readying has still to be set up.
                ready = nullptr;
                releaseComposer();
                ++step;
                return false;
            }
            if (!ready) {
                m_studio->setGeometry(m_cloudPage->geometry());
                ready = IdleWork::readyingHidden(m_studio);
            }
            return ready(deadline);
        },
        [this] {
            // Must change before the two updates below, which otherwise return early as for a
            // hidden studio.
            m_cloudShown = false;
            // What changed while it was readied.
            updateComposer();
            updateWorkArea();
            // The keyboard focus on the cloud screen (its Return to Studio button, most
            // often) lands on the composer's prompt, where the work goes on; the page
            // switch alone would hand it to the first stop of the fresh side panel.
            QWidget *focused = QApplication::focusWidget();
            // Asked before the page switch, because hiding the cloud page moves the focus away
            // from it and the answer would be lost.
            const bool focusOnTheCloud = focused && m_cloudPage->isAncestorOf(focused);
            m_body->setCurrentWidget(m_studio);
            if (focusOnTheCloud)
                focusPromptNow();
            // Ends the mode that buildFreshSidebar() set, as the panel is now on view.
            m_sidebar->setReadiesWhileHidden(false);
            if (m_cloud) {
                // Deleted just after the window paints the studio's first frame, in a later
                // turn: its deletion does not add to that paint's pass.
                m_cloud->hide();
                // m_cloud is null from here on, so a quick second visit makes a screen of its own
                // while the old one waits for deletion. The QPointer covers the case that the old
                // one is gone by then, for instance with its parent.
                FirstFrame::after(
                    [cloud = QPointer<CloudManagementScreen>(std::exchange(m_cloud, nullptr))] { delete cloud; },
                    std::chrono::milliseconds(250));
            }
            placeComposer();
        });
}

// updateWorkArea() calls this on each pass that shows something other than the library, so with no
// library present it has to be a harmless no-op.
void HomeScreen::dropLibrary()
{
    // One still being readied never shows.
    m_libraryReadying->cancel();
    if (m_library) {
        // Later: its close button may have brought us here.
        m_library->hide();
        m_library->deleteLater();
        m_library = nullptr;
    }
}

void HomeScreen::makeCloudScreen()
{
    QPointer<HomeScreen> self(this);
    m_cloud = new CloudManagementScreen(
        m_isDark,
        [self] {
            if (self)
                self->m_controller->_handleCloudReady();
        },
        m_cloudPage, StudioServices::current(), CloudManagementScreen::Build::inParts);
    // In the page's layout, the screen follows the geometry that updateBody() gives the hidden
    // page.
    m_cloudPage->layout()->addWidget(m_cloud);
}

AppSidebar *HomeScreen::buildFreshSidebar()
{
    // Made showing the history (what the content area shows on the cloud tab), then given
    // the inputs of the moment: a mode page they choose is readied in turns, not made at once.
    AppSidebar *fresh = buildSidebar(false, SidebarTab::history);
    // An explicit hide() keeps the panel out of sight even though its parent, the studio, is shown
    // again.
    fresh->hide();
    fresh->setGeometry(m_sidebar->geometry());
    // Comes before setInputs(), since it is the inputs that may choose a mode page, and this
    // setting decides that the page is readied in turns.
    fresh->setReadiesWhileHidden(true);
    fresh->setInputs(sidebarInputsOf(m_controller));
    return fresh;
}

void HomeScreen::startStudioAfresh()
{
    // Back from the cloud tab, the side panel, its pages and the galleries start anew
    // (empty searches, first selections, no reference audio, no preview playing): they
    // are built again (the side panel ahead of the return when there was time), the
    // galleries when next shown.
    m_ahead->clear();
    // Taken out of m_freshSidebar, since it becomes m_sidebar below; left in both, refresh() would
    // feed the same panel twice. If the idle turns had no time to make one, it is built now.
    AppSidebar *fresh = std::exchange(m_freshSidebar, nullptr);
    if (!fresh)
        fresh = buildFreshSidebar();
    // replaceWidget() hands back the old panel's layout item, which then belongs to the caller.
    // Deleting it frees the item only and not the panel.
    if (QLayout *row = m_sidebar->parentWidget()->layout())
        delete row->replaceWidget(m_sidebar, fresh);
    m_sidebar->retire();
    m_sidebar = fresh;
    fresh->show();
    // Takes the member pointer by reference, so that it is null afterwards and updateWorkArea()
    // makes a new gallery. removeWidget() does not delete the page, hence the deleteLater().
    auto drop = [this](auto *&gallery) {
        if (!gallery)
            return;
        m_stack->removeWidget(gallery);
        gallery->hide();
        gallery->deleteLater();
        gallery = nullptr;
    };
    drop(m_imageGallery);
    drop(m_videoGallery);
}

void HomeScreen::prepareFreshSidebar()
{
    // In idle turns after the cloud screen first shows: made with the inputs of the
    // moment, given every later change by refresh(), polished, laid out and painted once
    // off screen, so the return only shows it.
    m_ahead->clear();
    m_ahead->addOnce([this] {
        // Asked when the idle turn comes, not when it was planned: by then the user may have left
        // the cloud tab, or a fresh panel may exist.
        if (m_freshSidebar || !showsCloud())
            return;
        m_freshSidebar = buildFreshSidebar();
    });
    // Returns true when finished. Without a fresh panel there is nothing to ready, which counts as
    // finished, so the piece does not stay in the queue for ever.
    m_ahead->add(
        [this](const QDeadlineTimer &deadline) { return !m_freshSidebar || m_freshSidebar->readyHidden(deadline); });
    m_ahead->startAfterFirstPaint(m_cloud);
}

// The tabs without a mode of their own give no value. The switch has no default, so a compiler
// that checks enum switches can point out a tab added later; the last return serves values outside
// the enum.
ComposerState::StudioTab HomeScreen::studioTabFor(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::voice:
        return QStringLiteral("voice");
    case SidebarTab::video:
        return QStringLiteral("video");
    case SidebarTab::image:
        return QStringLiteral("image");
    case SidebarTab::enhancer:
        return QStringLiteral("enhancer");
    case SidebarTab::history:
    case SidebarTab::cloud:
    case SidebarTab::library:
        return std::nullopt;
    }
    return std::nullopt;
}

// Makes, retargets or removes the composer to suit the selected tab. It may be called at any time:
// while a page is being readied behind the visible one it changes nothing, and the code that
// completes the switch calls it again.
void HomeScreen::updateComposer()
{
    const SidebarTab tab = m_controller->selectedTab();
    // The composer stays while the cloud screen or the library is readied behind what shows,
    // and is made afresh in the readying of the studio behind the cloud screen.
    if ((tab == SidebarTab::cloud && !m_cloudShown)
        || (tab == SidebarTab::library && m_stack->currentWidget() != m_libraryPage)
        || (tab != SidebarTab::cloud && m_cloudShown && !m_bringingStudio))
        return;
    // History counts as wanted too, although studioTabFor() gives no mode for it.
    const bool wanted = tab != SidebarTab::cloud && tab != SidebarTab::library;
    if (!wanted) {
        m_composerHeld = false; // a readying that held it is called off
        if (m_composer) {
            // Its state is not kept: it comes back fresh.
            m_composer->removeEventFilter(this);
            m_composer->hide();
            m_composer->deleteLater();
            m_composer = nullptr;
        }
        return;
    }
    if (m_composerWaits)
        return;
    if (!m_composer) {
        m_composer = new PromptInputBar(m_controller->apiService(), studioTabFor(tab), m_workArea);
        // Notices (a new project, a template in use) show above the prompt, not over it.
        BottomNotice::keepClear(m_composer);
        // Each request that passed the composer's checks starts a generation nobody awaits.
        connect(m_composer->state(), &ComposerState::submitted, this, [this](const PromptSubmission &submission) {
            startDetached(m_controller->_handlePromptSubmit(submission), "HomeScreen", "A generation");
        });
        // Its layout requests arrive through eventFilter(), which places it again when its content
        // wants another height.
        m_composer->installEventFilter(this);
        if (!m_composerHeld)
            m_composer->show();
    } else {
        // The existing composer is kept with what the user has typed; it only learns of the new
        // tab.
        m_composer->setStudioTab(studioTabFor(tab));
    }
    placeComposer();
}

// Returns the work without doing any of it: polish first, then place. Both makeNextPart() and the
// return from the cloud screen run it over several turns, and must call releaseComposer() when it
// is done.
std::function<bool(const QDeadlineTimer &)> HomeScreen::readyingHeldComposer()
{
    // Placed once polished: its size hints polish what they measure.
    const auto place = [this](const QDeadlineTimer &) {
        // placeComposer() refuses a held composer, so the hold is lifted for this one call. It is
        // set again so that the composer counts as unready until releaseComposer().
        m_composerHeld = false;
        placeComposer();
        m_composerHeld = true;
        return true;
    };
    return IdleWork::inOrder({IdleWork::polishing(QPointer<QWidget>(m_composer.data())), place});
}

// Bears there being no composer, as the user may have changed to a tab without one during the
// readying. The hold ends in either case.
void HomeScreen::releaseComposer()
{
    m_composerHeld = false;
    if (m_composer) {
        m_composer->show();
        placeComposer();
    }
}

// Centres the composer at the foot of the work area, as wide as composerMaxWidth allows. If the
// margin were 20 and the maximum 800, an area 1000 wide would leave 960, so the composer would be
// 800 wide and start at x = 100.
void HomeScreen::placeComposer()
{
    // A composer still being readied is placed when it is polished.
    if (!m_composer || m_composerHeld)
        return;
    const int available = std::max(0, m_workArea->width() - 2 * composerMargin);
    const int width = std::min(composerMaxWidth, available);
    // -1 stands for "no height for this width"; the larger of the two size hints is then used.
    int height = m_composer->hasHeightForWidth() ? m_composer->heightForWidth(width) : -1;
    if (height < 0)
        height = std::max(m_composer->sizeHint().height(), m_composer->minimumSizeHint().height());
    // Keeps the margin free above and below in a low window, and never lets the height go negative
    // while the work area is still tiny.
    height = std::max(0, std::min(height, m_workArea->height() - 2 * composerMargin));
    m_composer->setGeometry((m_workArea->width() - width) / 2, m_workArea->height() - composerMargin - height, width,
                            height);
    // The composer overlaps the stack, which is its sibling, so it has to be on top to be seen and
    // clicked.
    m_composer->raise();
    // The inset is the distance from the foot of the area to the composer's upper edge, so the
    // feed can keep its end clear of it.
    if (m_feed)
        m_feed->setBottomInset(height + composerMargin);
}

// Two events move the composer: the work area was resized, or the composer's own layout asks for
// another size. The event is only observed; the base class still decides what is returned.
bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_workArea && event->type() == QEvent::Resize)
        || (watched == m_composer && event->type() == QEvent::LayoutRequest))
        placeComposer();
    return QWidget::eventFilter(watched, event);
}

// The first match wins, so the order is the rule. Loading covers everything, and a template
// gallery that is due comes before the feed even if the project has generations. The enhancer card
// and the empty state are left for a project without any.
HomeScreen::WorkArea HomeScreen::workArea() const
{
    const HomeController *c = m_controller;
    if (c->isLoading())
        return WorkArea::loading;
    if (c->selectedTab() == SidebarTab::library)
        return WorkArea::library;
    if (c->_shouldShowVideoTemplates())
        return WorkArea::videoGallery;
    if (c->_shouldShowImageTemplates())
        return WorkArea::imageGallery;
    if (!c->generationItems().isEmpty())
        return WorkArea::feed;
    if (c->selectedTab() == SidebarTab::enhancer)
        return WorkArea::enhancerCard;
    return WorkArea::emptyState;
}

QString HomeScreen::emptyStateText() const
{
    return m_controller->currentProject() ? QStringLiteral("Your creations will appear here")
                                          : QStringLiteral("Create a project to begin");
}

void HomeScreen::updateWorkArea()
{
    // Hidden behind the cloud screen, it is brought up to date as the studio is readied;
    // while the cloud screen is readied, what it shows stays whole until the cloud shows.
    if ((m_cloudShown && !m_bringingStudio) || (showsCloud() && !m_cloudShown))
        return;
    const WorkArea shown = workArea();
    QPointer<HomeScreen> self(this);
    // Also calls off a library that is still being readied, so it cannot take over the work area
    // after the user has gone elsewhere.
    if (shown != WorkArea::library)
        dropLibrary();
    switch (shown) {
    case WorkArea::loading:
        m_stack->setCurrentWidget(m_loadingPage);
        break;
    case WorkArea::library:
        // Each refresh() on the library tab comes by here, so a library page already current or
        // under way must not be started again.
        if (m_stack->currentWidget() == m_libraryPage || m_libraryReadying->isUnderWay())
            break;
        // Made hidden and readied behind what the work area shows, which stays until it is whole.
        m_libraryReadying->start(
            [this, self, ready = IdleWork::Piece()](const QDeadlineTimer &deadline) mutable {
                // As with the cloud screen, the first call makes the library and fills `ready`,
                // and later calls run it. The hidden page borrows the current page's geometry,
                // since the stack does not size it.
                if (!m_library) {
                    m_library = new MyLibraryScreen(
                        m_isDark,
                        [self] {
                            if (self)
                                self->m_controller->setSelectedTab(SidebarTab::history);
                        },
                        m_libraryPage);
                    m_libraryPage->layout()->addWidget(m_library);
                    m_libraryPage->setGeometry(m_stack->currentWidget()->geometry());
                    ready = IdleWork::readyingHidden(m_libraryPage);
                    return false;
                }
                return ready(deadline);
            },
            [this] {
                // The order matters: updateComposer() keeps the composer on the library tab until
                // the library page is the current one, and removes it only then.
                m_stack->setCurrentWidget(m_libraryPage);
                updateComposer();
            });
        break;
    case WorkArea::videoGallery:
        // Made when first needed and kept, so the gallery is the same one on the next visit.
        // startStudioAfresh() drops it after a visit to the cloud screen.
        if (!m_videoGallery) {
            m_videoGallery = new VideoTemplateGallery(
                [self](const VideoTemplate &t) {
                    if (self)
                        self->_useVideoTemplate(t);
                },
                [self](const VideoTemplate &t) {
                    if (self)
                        startDetached(self->_handleStartProjectWithTemplate(t), "HomeScreen",
                                      "A project from a template");
                },
                [self] {
                    if (self)
                        startDetached(self->_handleCreateNewVideoProject(), "HomeScreen", "A new video project");
                },
                [self] {
                    if (self)
                        self->m_controller->_handleTemplateUsed();
                },
                [self] {
                    if (self)
                        self->m_controller->_handleTemplateUsed();
                },
                int(m_controller->generationItems().size()), m_isDark, m_stack);
            m_stack->addWidget(m_videoGallery);
        }
        m_stack->setCurrentWidget(m_videoGallery);
        break;
    case WorkArea::imageGallery:
        if (!m_imageGallery) {
            m_imageGallery = new ImageTemplateGallery(
                [self](const ImageTemplate &t) {
                    if (self)
                        self->_useImageTemplate(t);
                },
                [self](const ImageTemplate &t) {
                    if (self)
                        startDetached(self->_handleStartImageProjectWithTemplate(t), "HomeScreen",
                                      "A project from a template");
                },
                [self] {
                    if (self)
                        startDetached(self->_handleCreateNewImageProject(), "HomeScreen", "A new image project");
                },
                [self] {
                    if (self)
                        self->m_controller->_handleTemplateUsed();
                },
                int(m_controller->generationItems().size()), m_isDark, m_stack);
            m_stack->addWidget(m_imageGallery);
        }
        m_stack->setCurrentWidget(m_imageGallery);
        break;
    case WorkArea::feed:
        m_stack->setCurrentWidget(m_feed);
        break;
    case WorkArea::enhancerCard:
        // In a build by parts the card may be wanted before makeNextPart() has come to it.
        ensureEnhancerCard();
        m_stack->setCurrentWidget(m_enhancerCard);
        break;
    case WorkArea::emptyState:
        ensureEmptyState();
        // Set on each pass, because the text depends on whether a project is open and the page
        // itself is made only once.
        m_emptyText->setText(emptyStateText());
        m_stack->setCurrentWidget(m_emptyState);
        break;
    }
}

// --- the enhancer welcome card and the empty state -----------------------------------

QWidget *HomeScreen::_buildEnhancerHeroBadge(const QString &label, const QString &icon)
{
    // Made without a parent; CentredFlow::add() takes it over.
    auto *badge = new QWidget;
    badge->setObjectName(QStringLiteral("enhancerHeroBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    QLabel *glyph = MaterialIcons::label(icon, 16, badge);
    glyph->setProperty("role", "workspace-accent");
    row->addWidget(glyph);
    auto *text = plainLabel(label, {.font = TextRole::captionStrong,
                                    .objectName = QStringLiteral("enhancerHeroBadgeText"),
                                    .wrap = false,
                                    .parent = badge});
    row->addWidget(text);
    return badge;
}

QWidget *HomeScreen::buildEnhancerCard()
{
    auto *page = new QWidget(m_stack);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *card = new QWidget(page);
    card->setObjectName(QStringLiteral("enhancerWelcomeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(520);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    QLabel *icon = MaterialIcons::label(QStringLiteral("auto_fix_high"), 44, card);
    icon->setProperty("role", "workspace-accent");
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *title = plainLabel(QStringLiteral("AI Image Enhancer & Upscaler"),
                             {.font = TextRole::pageTitle,
                              .objectName = QStringLiteral("enhancerWelcomeTitle"),
                              .wrap = false,
                              .parent = card});
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto *text = plainLabel(QStringLiteral("Upload any low-resolution photo, digital art, or anime illustration to "
                                           "upscale 4× into high-definition clarity with Real-ESRGAN."),
                            {.role = "muted", .objectName = QStringLiteral("enhancerWelcomeText"), .parent = card});
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(18);
    auto *badges = new CentredFlow(card);
    badges->setObjectName(QStringLiteral("enhancerHeroBadges"));
    badges->add(_buildEnhancerHeroBadge(QStringLiteral("4× Super-Resolution"), QStringLiteral("hd")));
    badges->add(_buildEnhancerHeroBadge(QStringLiteral("Blind Artifact Removal"), QStringLiteral("auto_awesome")));
    badges->add(
        _buildEnhancerHeroBadge(QStringLiteral("GFPGAN Face Restoration"), QStringLiteral("face_retouching_natural")));
    // The flow raises its own minimum height when its badges wrap, so the card grows with it and
    // the hint below moves down.
    column->addWidget(badges);
    column->addSpacing(18);
    auto *hint = plainLabel(QStringLiteral("👇 Drop or attach an image in the control bar below to begin"),
                            {.font = TextRole::label,
                             .role = "workspace-accent",
                             .objectName = QStringLiteral("enhancerWelcomeHint"),
                             .parent = card});
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    // One share of the free height goes above the card and two below: of 300 spare pixels, 100 and
    // 200. The card so stands above the middle, away from the composer at the foot.
    outer->addStretch(2);
    return page;
}

QWidget *HomeScreen::buildEmptyState()
{
    auto *page = new QWidget(m_stack);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    QLabel *icon = MaterialIcons::label(QStringLiteral("draw"), 56, page, QStringLiteral("muted"));
    icon->setObjectName(QStringLiteral("emptyStateIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    // Left empty here; updateWorkArea() fills it in before the page is shown.
    m_emptyText = plainLabel(QString(), {.font = TextRole::emptyMessage,
                                         .role = "muted",
                                         .objectName = QStringLiteral("emptyStateText"),
                                         .wrap = false,
                                         .parent = page});
    column->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

// --- notices -------------------------------------------------------------------------

void HomeScreen::showNotice(const QString &text, const QString &icon, int durationMs)
{
    BottomNotice::Look look;
    look.background = ColorRole::workspaceNotice;
    look.durationMs = durationMs;
    look.icon = icon;
    look.semiBold = true;
    BottomNotice::show(this, text, look);
}

// --- project operations --------------------------------------------------------------

QCoro::Task<void> HomeScreen::createProject(Kind kind)
{
    // The screen may be destroyed while the controller works. The QPointer lives in the
    // coroutine's frame, so it can still be asked after the wait, when `this` may no longer be
    // valid.
    QPointer<HomeScreen> self(this);
    const std::optional<ProjectItem> project = co_await m_controller->_createProject(kind);
    // Without a project nothing is touched: the composer keeps its inputs and no notice appears.
    if (!self || !project)
        co_return;
    // Looked up after the wait and not before, since a change of tab in the meantime may have
    // removed or replaced the composer.
    if (ComposerState *state = stateOf(m_composer)) {
        state->clearInputs();
        switch (kind) {
        case Kind::creation:
            state->setMode(QStringLiteral("Text to Image"));
            break;
        case Kind::image:
            state->setImageModel(ModelCatalog::defaultModel(StudioDefault::image));
            break;
        case Kind::video:
            state->setVideoModel(ModelCatalog::defaultModel(StudioDefault::video));
            break;
        case Kind::voice:
            state->setVoiceModel(ModelCatalog::defaultModel(StudioDefault::voice));
            break;
        case Kind::enhancement:
            state->setEnhancerModel(ModelCatalog::defaultModel(StudioDefault::enhancer));
            break;
        }
    }
    // Comes after the composer has been set up for the new kind, so the signals this sets off find
    // it ready.
    m_controller->_enterNewProject(kind);
    const QString quoted = QLatin1Char('"') + project->title + QLatin1Char('"');
    switch (kind) {
    // A plain creation project opens without a notice; each of the other kinds names the new
    // project in one.
    case Kind::creation:
        break;
    case Kind::image:
        showNotice(QStringLiteral("Started fresh Image Project: ") + quoted, QStringLiteral("photo"), modelNoticeMs);
        break;
    case Kind::video:
        showNotice(QStringLiteral("Started fresh Video Project: ") + quoted, QStringLiteral("videocam"), modelNoticeMs);
        break;
    case Kind::voice:
        showNotice(QStringLiteral("Started fresh Voice Project: ") + quoted, QStringLiteral("record_voice_over"),
                   modelNoticeMs);
        break;
    case Kind::enhancement:
        showNotice(QStringLiteral("Started fresh Enhancement: ") + quoted
                       + QStringLiteral(". Drop an image to upscale!"),
                   QStringLiteral("auto_fix_high"), modelNoticeMs);
        break;
    }
}

// This and the four handlers below take no arguments, so that buildSidebar() can pass them all
// through its `run` wrapper.
QCoro::Task<void> HomeScreen::_handleCreateNewProject()
{
    co_await createProject(Kind::creation);
}
QCoro::Task<void> HomeScreen::_handleCreateNewImageProject()
{
    co_await createProject(Kind::image);
}
QCoro::Task<void> HomeScreen::_handleCreateNewVideoProject()
{
    co_await createProject(Kind::video);
}
QCoro::Task<void> HomeScreen::_handleCreateNewVoiceProject()
{
    co_await createProject(Kind::voice);
}
QCoro::Task<void> HomeScreen::_handleCreateNewEnhanceProject()
{
    co_await createProject(Kind::enhancement);
}

// The id is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has returned. The same holds for the handlers that follow.
QCoro::Task<void> HomeScreen::_handleSelectProject(QString projectId)
{
    co_await m_controller->_handleSelectProject(std::move(projectId));
}

QCoro::Task<void> HomeScreen::_handleRename(QString projectId, QString title)
{
    co_await m_controller->_handleRename(std::move(projectId), std::move(title));
}

QCoro::Task<void> HomeScreen::_handleTogglePin(ProjectItem project)
{
    co_await m_controller->_handleTogglePin(std::move(project));
}

QCoro::Task<void> HomeScreen::_handleDelete(ProjectItem project)
{
    QPointer<HomeScreen> self(this);
    // Copied first, because the project is moved into the call below and its title is needed for
    // the notice afterwards.
    const QString title = project.title;
    const bool done = co_await m_controller->_handleDelete(std::move(project));
    // If the delete was not carried out, or the screen has gone, there is no notice.
    if (!self || !done)
        co_return;
    BottomNotice::show(this, QStringLiteral("Deleted \"") + title + QStringLiteral("\"."));
}

// Creates a project for the template, then fills the composer, then enters the project on the
// image tab. If no project comes back, the composer stays as the user left it. _useImageTemplate()
// is the way without a new project.
QCoro::Task<void> HomeScreen::_handleStartImageProjectWithTemplate(ImageTemplate imageTemplate)
{
    QPointer<HomeScreen> self(this);
    const std::optional<ProjectItem> project = co_await m_controller->_createTemplateProject(imageTemplate.title);
    if (!self || !project)
        co_return;
    if (ComposerState *state = stateOf(m_composer))
        state->applyImageTemplate(imageTemplate);
    m_controller->_enterTemplateProject(SidebarTab::image);
    // The flag tells the notice that a project was created; _useImageTemplate() passes false.
    showNotice(TemplateNotice::forImage(imageTemplate, true), QStringLiteral("auto_awesome"), 4000);
    focusPrompt();
}

// The same steps as for an image template, ending on the video tab. The template is held by value
// because it is used again after the wait.
QCoro::Task<void> HomeScreen::_handleStartProjectWithTemplate(VideoTemplate videoTemplate)
{
    QPointer<HomeScreen> self(this);
    const std::optional<ProjectItem> project = co_await m_controller->_createTemplateProject(videoTemplate.title);
    if (!self || !project)
        co_return;
    if (ComposerState *state = stateOf(m_composer))
        state->applyVideoTemplate(videoTemplate);
    m_controller->_enterTemplateProject(SidebarTab::video);
    showNotice(TemplateNotice::forVideo(videoTemplate, true), QStringLiteral("movie"), 4000);
    focusPrompt();
}

// Fills the present composer and creates no project, so nothing is awaited and the screen cannot
// go away between the steps.
void HomeScreen::_useImageTemplate(const ImageTemplate &imageTemplate)
{
    if (ComposerState *state = stateOf(m_composer))
        state->applyImageTemplate(imageTemplate);
    m_controller->_handleTemplateUsed();
    showNotice(TemplateNotice::forImage(imageTemplate, false), QStringLiteral("auto_awesome"), 4000);
    focusPrompt();
}

void HomeScreen::_useVideoTemplate(const VideoTemplate &videoTemplate)
{
    if (ComposerState *state = stateOf(m_composer))
        state->applyVideoTemplate(videoTemplate);
    m_controller->_handleTemplateUsed();
    showNotice(TemplateNotice::forVideo(videoTemplate, false), QStringLiteral("auto_awesome"), 4000);
    focusPrompt();
}

void HomeScreen::focusPrompt()
{
    // On the next turn: entering a project lays the composer out for its tab first.
    QTimer::singleShot(0, this, [this] { focusPromptNow(); });
}

// Each link may be missing, for example when the tab has no composer; the focus then stays where
// it is. Called directly when the studio returns, as the composer has been placed by then.
void HomeScreen::focusPromptNow()
{
    if (m_composer && m_composer->inputRow() && m_composer->inputRow()->promptField())
        m_composer->inputRow()->promptField()->setFocus(Qt::OtherFocusReason);
}

// The choice is stored in the composer's state and not sent to the controller. It is therefore
// lost when updateComposer() removes the composer. The video and enhancer versions below work the
// same way.
void HomeScreen::_selectImageModel(const QString &name)
{
    if (ComposerState *state = stateOf(m_composer))
        state->setImageModel(name);
    showNotice(QStringLiteral("Active Image Model: ") + name, QStringLiteral("photo"), modelNoticeMs);
}

void HomeScreen::_selectVideoModel(const QString &name)
{
    if (ComposerState *state = stateOf(m_composer))
        state->setVideoModel(name);
    showNotice(QStringLiteral("Active Video Model: ") + name, QStringLiteral("videocam"), modelNoticeMs);
}

void HomeScreen::_selectEnhancerModel(const QString &name)
{
    if (ComposerState *state = stateOf(m_composer))
        state->setEnhancerModel(name);
    showNotice(QStringLiteral("Active Enhancer Model: ") + name, QStringLiteral("auto_fix_high"), modelNoticeMs);
}
