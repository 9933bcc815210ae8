// The workspace's side panel: the rail or the full panel with its tabs, content and account card.
#include "widgets/sidebar/app_sidebar.h"

#include "widgets/common/centred_over_window.h"

#include <QApplication>
#include <QBackingStore>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <utility>

#include "services/downloads/model_download_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "loop/turn_slicer.h"
#include "theme/color_roles.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/focus_return.h"
#include "widgets/common/picture_fade_effect.h"
#include "widgets/common/ready_then_show.h"
#include "widgets/sidebar/enhancer_mode_panel.h"
#include "widgets/sidebar/history_panel.h"
#include "widgets/sidebar/image_mode_panel.h"
#include "widgets/sidebar/sidebar_account_card.h"
#include "widgets/sidebar/sidebar_rail.h"
#include "widgets/sidebar/sidebar_tabs.h"
#include "widgets/sidebar/video_mode_panel.h"
#include "widgets/sidebar/voice_mode_panel.h"

namespace {

// Calls a copy of a callback: the workspace may replace the panel from inside it.
template<typename F, typename... Args>
void call(const F &callback, Args &&...args)
{
    if (!callback)
        return;
    const F copy = callback;
    copy(std::forward<Args>(args)...);
}

// The two rows of top tabs: four, then three centred, each (W - 18) / 4 wide.
class TabsBox : public QFrame
{
public:
    TabsBox(const QList<SidebarTabTile *> &tiles, QWidget *parent) : QFrame(parent), m_tiles(tiles)
    {
        setObjectName(QStringLiteral("sidebar_tabs"));
        // Each tile's widget has room for its rise above the tile it draws.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPad, kPad - SidebarTabTile::riseRoom, kPad, kPad);
        column->setSpacing(kGap - SidebarTabTile::riseRoom);
        for (int r = 0; r < 2; ++r) {
            auto *row = new QHBoxLayout;
            row->setSpacing(kGap);
            row->addStretch(1);
            for (int i = r == 0 ? 0 : 4; i < (r == 0 ? 4 : 7); ++i)
                row->addWidget(tiles[i]);
            row->addStretch(1);
            column->addLayout(row);
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        const int w = qMax(24, (width() - 2 * kPad - 18) / 4);
        for (SidebarTabTile *tile : m_tiles)
            tile->setFixedWidth(w);
    }

private:
    static constexpr int kPad = 6;
    static constexpr int kGap = 6;
    QList<SidebarTabTile *> m_tiles;
};

// A picture of what the content area showed before its page changed, fading out over
// the new page; clicks go through it to the new page.
class ContentFadeCover : public QWidget
{
public:
    explicit ContentFadeCover(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sidebarContentFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    QPixmap picture;
    qreal opacity = 1.0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(opacity);
        painter.drawPixmap(0, 0, picture);
    }
};

// The dim layer over the window behind the settings dialog: a click on it closes the
// dialog without an answer.
class SettingsBarrier : public QWidget
{
public:
    SettingsBarrier(QWidget *window, QDialog *dialog) : QWidget(window), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("sidebarSettingsBarrier"));
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), themeColor(ColorRole::sidebarBarrier)); }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dialog)
            m_dialog->reject();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
};

} // namespace

AppSidebar::AppSidebar(Inputs inputs, Callbacks callbacks, QWidget *parent, Build build)
    : QWidget(parent), m_services(StudioServices::current()), m_inputs(std::move(inputs)),
      m_callbacks(std::move(callbacks))
{
    m_making = build == Build::inParts;
    setObjectName(QStringLiteral("appSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("sidebarFrame"));
    outer->addWidget(m_frame);
    // The rail or the full form fills the frame; the other one is hidden.
    m_forms = new QVBoxLayout(m_frame);
    m_forms->setContentsMargins(1, 1, 1, 1);
    m_forms->setSpacing(0);

    setFixedWidth(m_inputs.isCollapsed ? railWidth : panelWidth);
    m_widthAnimation = new AnimatedValue(this, 250, width(), QEasingCurve::InOutCubic);
    m_widthAnimation->onValue = [this](qreal value) { setFixedWidth(int(value)); };

    // Download progress of any model refreshes the mode panels' lock state, at most
    // once per pass of the event loop however many events arrive.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &AppSidebar::refreshPanels);
    connect(m_services.downloadService(), &ModelDownloadService::globalProgress, this,
            [this] { m_refreshTimer->start(); });

    if (AuthService *session = m_services.authService()) {
        connect(session, &AuthService::changed, this, &AppSidebar::updateAccount);
        startDetached(session->getCurrentUser(), "AppSidebar", "Loading the profile");
    }
    if (m_making)
        m_firstInputs = m_inputs;
    else
        applyInputs(true);

    m_pageReadying = new ReadyThenShow(this);
    m_ahead = new IdleWork(this);
    m_ahead->startAfterFirstPaint(this, [this] {
        m_painted = true;
        queueAhead();
    });
}

AppSidebar::~AppSidebar() = default;

void AppSidebar::setInputs(Inputs inputs)
{
    const bool formChanged = inputs.isCollapsed != m_inputs.isCollapsed;
    // The workspace's tab always wins over the panel's own choice.
    m_inputs = std::move(inputs);
    if (formChanged) {
        // From the width shown now; hidden, at once.
        m_widthAnimation->setValue(width());
        m_widthAnimation->animateTo(m_inputs.isCollapsed ? railWidth : panelWidth);
    }
    applyInputs(false);
}

bool AppSidebar::makeMore(const QDeadlineTimer &deadline)
{
    if (!m_making)
        return true;
    if (m_firstInputs) {
        // Made as it would have been in the constructor, then brought up to date.
        Inputs now = std::exchange(m_inputs, *std::exchange(m_firstInputs, std::nullopt));
        if (m_inputs.isCollapsed)
            buildRail();
        else
            m_full = buildFullPanel();
        QWidget *form = m_inputs.isCollapsed ? static_cast<QWidget *>(m_rail) : m_full;
        form->hide();
        m_forms->addWidget(form);
        form->setGeometry(m_frame->contentsRect().marginsRemoved(m_forms->contentsMargins()));
        selectTiles();
        QPointer<AppSidebar> self(this);
        emit formMade();
        if (!self)
            return true;
        m_inputs = std::move(now);
        applyInputs(false);
        const QPointer<QWidget> shown(form);
        m_readyForm = IdleWork::inOrder({IdleWork::polishing(shown), IdleWork::layingOut(shown)});
        return false;
    }
    if (m_readyForm && !m_readyForm(deadline))
        return false;
    m_readyForm = nullptr;
    m_making = false;
    applyInputs(false);
    return true;
}

void AppSidebar::applyInputs(bool first)
{
    // A form in the making is shown with the inputs of the moment once it is ready.
    if (m_firstInputs)
        return;
    if (!m_making)
        ensureForm();
    if (m_rail)
        m_rail->setProjects(m_inputs.projectItems, m_inputs.selectedProjectId);
    if (m_history)
        m_history->setProjects(m_inputs.projectItems, m_inputs.selectedProjectId);
    applySelectedTab();
    if (!first)
        refreshPanels();
}

void AppSidebar::ensureForm()
{
    if (m_inputs.isCollapsed && !m_rail)
        buildRail();
    if (!m_inputs.isCollapsed && !m_full)
        m_full = buildFullPanel();
    QWidget *form = m_inputs.isCollapsed ? static_cast<QWidget *>(m_rail) : m_full;
    QWidget *other = m_inputs.isCollapsed ? m_full : static_cast<QWidget *>(m_rail);
    // A form made ahead joins the frame as it first shows (see pageAhead).
    if (m_forms->indexOf(form) < 0)
        m_forms->addWidget(form);
    switchForm(form, other);
    if (!m_inputs.isCollapsed)
        m_fullAhead = false;
}

void AppSidebar::switchForm(QWidget *form, QWidget *other)
{
    // Done by hand: a stacked layout turns updates off and on again over both forms for
    // each switch, which walks every widget of both (a button for each project in the
    // rail), and took a few milliseconds of each expand with a thousand projects.
    if (!form->isHidden() && (!other || other->isHidden()))
        return;
    // The focus on the form that goes moves to the one that shows, as it would in a stack.
    QWidget *focus = window()->focusWidget();
    const bool focusLeaves = focus && other && other->isAncestorOf(focus);
    if (focusLeaves)
        focus->clearFocus();
    if (other)
        other->hide();
    form->show();
    if (!focusLeaves)
        return;
    if (QWidget *kept = form->focusWidget()) {
        kept->setFocus();
        return;
    }
    for (QWidget *next = form->nextInFocusChain(); next != form; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(form) && next->isEnabled()
            && form->isAncestorOf(next)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void AppSidebar::buildRail()
{
    m_rail = new SidebarRail(m_frame);
    connect(m_rail, &SidebarRail::newPressed, this, [this] {
        QPointer<AppSidebar> self(this);
        call(m_callbacks.onExpand);
        if (self)
            call(m_callbacks.onCreateNewProject);
    });
    connect(m_rail, &SidebarRail::projectPressed, this, [this](const QString &id) {
        QPointer<AppSidebar> self(this);
        call(m_callbacks.onProjectSelected, id);
        if (self)
            call(m_callbacks.onExpand);
    });
    connect(m_rail, &SidebarRail::tabPressed, this, [this](SidebarTab tab) { _selectTab(tab, true); });
    connect(m_rail, &SidebarRail::avatarPressed, this, [this] { call(m_callbacks.onExpand); });
    m_rail->setProjects(m_inputs.projectItems, m_inputs.selectedProjectId);
    m_rail->setSelectedTab(m_inputs.selectedTab);
    if (AuthService *session = m_services.authService())
        m_rail->setProfile(session->currentUser());
}

QWidget *AppSidebar::buildFullPanel()
{
    auto *full = new QWidget(m_frame);
    full->setObjectName(QStringLiteral("sidebarFullPanel"));
    auto *column = new QVBoxLayout(full);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    for (const SidebarTabEntry &entry : sidebarTabs()) {
        auto *tile = new SidebarTabTile(entry, full);
        connect(tile, &SidebarTabTile::clicked, this, [this, tab = entry.tab] { _selectTab(tab, false); });
        m_tabTiles.append(tile);
    }
    m_tabsBox = new TabsBox(m_tabTiles, full);
    column->addWidget(m_tabsBox);

    m_content = new QStackedWidget(full);
    m_content->setObjectName(QStringLiteral("sidebarContent"));
    m_fadeCover = new ContentFadeCover(m_content);
    m_contentFade = new AnimatedValue(m_content, contentFadeMs, 1.0, QEasingCurve::Linear);
    m_contentFade->onValue = [this](qreal t) { showFade(t); };
    connect(m_contentFade, &AnimatedValue::finished, this, [this] {
        if (m_contentFade->value() >= 1.0)
            endFade();
    });
    m_history = new HistoryPanel(
        [this] { call(m_callbacks.onCreateNewProject); },
        [this](const QString &id) { call(m_callbacks.onProjectSelected, id); },
        [this](const QString &id, const QString &title) { call(m_callbacks.onRenameProject, id, title); },
        [this](const ProjectItem &p) { call(m_callbacks.onTogglePin, p); },
        [this](const ProjectItem &p) { call(m_callbacks.onDeleteProject, p); }, m_content);
    m_history->setProjects(m_inputs.projectItems, m_inputs.selectedProjectId);
    m_content->addWidget(m_history);
    column->addWidget(m_content, 1);

    m_accountCard = new SidebarAccountCard(full);
    connect(m_accountCard, &SidebarAccountCard::menuChosen, this, &AppSidebar::onAccountMenu);
    column->addWidget(m_accountCard);
    if (AuthService *session = m_services.authService())
        m_accountCard->setProfile(session->currentUser());
    return full;
}

SidebarTabTile *AppSidebar::tabTile(SidebarTab tab) const
{
    return m_tabTiles.value(int(tab));
}

QWidget *AppSidebar::currentContent() const
{
    return m_content ? m_content->currentWidget() : nullptr;
}

ModePage *AppSidebar::pageOf(SidebarTab tab) const
{
    switch (tab) {
    case SidebarTab::voice:
        return m_voicePanel;
    case SidebarTab::video:
        return m_videoPanel;
    case SidebarTab::image:
        return m_imagePanel;
    case SidebarTab::enhancer:
        return m_enhancerPanel;
    case SidebarTab::history:
    case SidebarTab::cloud:
    case SidebarTab::library:
        break;
    }
    return nullptr;
}

ModePage *AppSidebar::makePage(SidebarTab tab, ModePage::Build how)
{
    ModePage *page = nullptr;
    switch (tab) {
    case SidebarTab::voice:
        page = m_voicePanel = new VoiceModePanel([this] { call(m_callbacks.onCreateNewVoiceProject); }, m_content, how);
        break;
    case SidebarTab::video:
        page = m_videoPanel = new VideoModePanel(
            [this] { call(m_callbacks.onCreateNewVideoProject); },
            [this](const QString &m) { call(m_callbacks.onVideoModelSelected, m); },
            [this](const VideoTemplate &t) { call(m_callbacks.onVideoTemplateSelected, t); }, m_content, how);
        break;
    case SidebarTab::image:
        page = m_imagePanel = new ImageModePanel(
            [this] { call(m_callbacks.onCreateNewImageProject); },
            [this](const QString &m) { call(m_callbacks.onImageModelSelected, m); },
            [this](const ImageTemplate &t) { call(m_callbacks.onImageTemplateSelected, t); }, m_content, how);
        break;
    case SidebarTab::enhancer:
        page = m_enhancerPanel = new EnhancerModePanel(
            [this] { call(m_callbacks.onCreateNewEnhanceProject); },
            [this](const QString &m) { call(m_callbacks.onEnhancerModelSelected, m); }, m_content, how);
        break;
    case SidebarTab::history:
    case SidebarTab::cloud:
    case SidebarTab::library:
        return nullptr;
    }
    // Made ahead, it joins the stack as it first shows: a stack asks every page it holds
    // for its size hints whenever its owner lays out, and a page in the making would be
    // laid out over and over.
    if (how == ModePage::Build::now)
        m_content->addWidget(page);
    else
        page->hide();
    return page;
}

QWidget *AppSidebar::contentFor(SidebarTab tab)
{
    // Each mode page is made the first time its tab shows (or ahead) and kept from then on.
    ModePage *page = pageOf(tab);
    if (!page)
        page = makePage(tab, ModePage::Build::now);
    if (!page)
        return m_history; // the history, the cloud and the library tabs
    m_readiedPages.remove(page);
    if (m_aheadPages.remove(page)) {
        // Made ahead: the rest of it now, and the disk as it is now.
        page->buildMore();
        page->refresh();
        m_content->addWidget(page);
    }
    return page;
}

void AppSidebar::applySelectedTab()
{
    if (m_rail)
        m_rail->setSelectedTab(m_inputs.selectedTab);
    selectTiles();
    if (!m_content)
        return;
    if (needsReadying(m_inputs.selectedTab)) {
        readyThenShow(m_inputs.selectedTab);
        return;
    }
    if (m_readyingTab) {
        m_pageReadying->cancel();
        m_readyingTab.reset();
    }
    showContent(contentFor(m_inputs.selectedTab));
}

bool AppSidebar::needsReadying(SidebarTab tab) const
{
    switch (tab) {
    case SidebarTab::voice:
    case SidebarTab::video:
    case SidebarTab::image:
    case SidebarTab::enhancer:
        break;
    case SidebarTab::history:
    case SidebarTab::cloud:
    case SidebarTab::library:
        return false;
    }
    // A hidden panel paints nothing: its page is made at once (but not in the turn that
    // makes the form of a panel made in parts, nor on a panel that is to show soon).
    if ((!m_content->isVisible() && !m_making && !m_readiesHidden) || !TurnSlicer::instance())
        return false;
    const ModePage *page = pageOf(tab);
    return !page || (m_aheadPages.contains(page) && !m_readiedPages.contains(page));
}

void AppSidebar::readyThenShow(SidebarTab tab)
{
    const auto waitedFor = [] {
        PageAhead ahead;
        ahead.waitedFor = true;
        return ahead;
    };
    if (m_readyingTab == tab)
        return;
    m_readyingTab = tab;
    m_pageReadying->start(
        [this, tab, ahead = waitedFor()](const QDeadlineTimer &deadline) mutable {
            return !needsReadying(tab) || pageAhead(tab, deadline, ahead);
        },
        [this, tab] {
            m_readyingTab.reset();
            showContent(contentFor(tab));
        });
}

void AppSidebar::selectTiles()
{
    for (SidebarTabTile *tile : std::as_const(m_tabTiles))
        tile->setSelected(tile->tab() == m_inputs.selectedTab);
}

void AppSidebar::showContent(QWidget *page)
{
    if (page == m_content->currentWidget())
        return;
    // What shows now, a fade already under way included, fades out over the new page.
    const bool fade = m_content->isVisible() && m_content->currentWidget();
    const QPixmap shown = fade ? contentPicture() : QPixmap();
    endFade();
    m_content->setCurrentWidget(page);
    if (!fade)
        return;
    auto *cover = static_cast<ContentFadeCover *>(m_fadeCover);
    cover->picture = shown;
    cover->setGeometry(m_content->rect());
    cover->show();
    cover->raise();
    m_fadingPage = page;
    page->setGraphicsEffect(new PictureFadeEffect(page));
    m_contentFade->setValue(0.0);
    m_contentFade->animateTo(1.0);
}

QPixmap AppSidebar::contentPicture() const
{
    // The window's back buffer holds what the content area shows: copying those pixels
    // costs a fraction of painting them again.
    QWidget *top = m_content->window();
    QBackingStore *store = m_painted ? top->backingStore() : nullptr;
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        const auto *frame = static_cast<const QImage *>(device);
        const qreal ratio = frame->devicePixelRatio();
        const QRectF area(m_content->mapTo(top, QPoint(0, 0)), m_content->size());
        const QRect pixels(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
        if (frame->rect().contains(pixels)) {
            QPixmap picture = QPixmap::fromImage(frame->copy(pixels));
            picture.setDevicePixelRatio(ratio);
            return picture;
        }
    }
    return m_content->grab();
}

void AppSidebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange && m_fadingPage)
        endFade();
    QWidget::changeEvent(event);
}

void AppSidebar::showFade(qreal t)
{
    auto *cover = static_cast<ContentFadeCover *>(m_fadeCover);
    cover->opacity = 1.0 - t;
    cover->update();
    if (m_fadingPage) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_fadingPage->graphicsEffect()))
            effect->setOpacity(t);
    }
}

void AppSidebar::endFade()
{
    auto *cover = static_cast<ContentFadeCover *>(m_fadeCover);
    cover->hide();
    cover->picture = QPixmap();
    if (m_fadingPage)
        m_fadingPage->setGraphicsEffect(nullptr);
    m_fadingPage = nullptr;
    if (m_contentFade->value() < 1.0)
        m_contentFade->setValue(1.0);
}

void AppSidebar::_selectTab(SidebarTab tab, bool rail)
{
    m_inputs.selectedTab = tab;
    applySelectedTab();
    QPointer<AppSidebar> self(this);
    call(m_callbacks.onTabChanged, tab);
    if (!self)
        return;
    if (tab == SidebarTab::cloud)
        call(m_callbacks.onOpenCloud);
    else if (rail)
        call(m_callbacks.onExpand);
}

void AppSidebar::retire()
{
    // First nothing reaches it and it reaches nothing: the services' signals, its timers,
    // its work ahead and readying, what it tells the workspace and the workspace's
    // callbacks; then, hidden, it goes a page a turn.
    disconnect(m_services.downloadService(), nullptr, this, nullptr);
    if (AuthService *session = m_services.authService())
        disconnect(session, nullptr, this, nullptr);
    disconnect(this, nullptr, nullptr, nullptr);
    m_refreshTimer->stop();
    m_ahead->clear();
    m_pageReadying->cancel();
    if (m_fadingPage)
        endFade();
    m_callbacks = {};
    m_readyHidden = nullptr;
    m_readyForm = nullptr;
    m_firstInputs.reset();
    m_making = false;
    m_readyingTab.reset();
    hide();
    QCoreApplication::removePostedEvents(this);
    TurnSlicer *slicer = TurnSlicer::instance();
    if (!slicer) {
        deleteLater();
        return;
    }
    slicer->drop(this);
    slicer->add(TurnSlicer::Lane::ahead, this, [this](const QDeadlineTimer &) { return deleteNextPart(); });
}

bool AppSidebar::deleteNextPart()
{
    // A page is deleted whole: nothing of it points at a page deleted before.
    const auto page = [this](auto *&made) {
        if (!made)
            return false;
        m_aheadPages.remove(made);
        m_readiedPages.remove(made);
        delete std::exchange(made, nullptr);
        return true;
    };
    if (page(m_voicePanel) || page(m_videoPanel) || page(m_enhancerPanel) || page(m_imagePanel) || page(m_history))
        return false;
    deleteLater();
    return true;
}

void AppSidebar::refreshPanels()
{
    // A page still being made ahead is brought up to date as it first shows.
    for (ModePage *page : {static_cast<ModePage *>(m_imagePanel), static_cast<ModePage *>(m_videoPanel),
                           static_cast<ModePage *>(m_enhancerPanel), static_cast<ModePage *>(m_voicePanel)}) {
        if (page && page->isBuilt())
            page->refresh();
    }
}

void AppSidebar::queueAhead()
{
    m_ahead->add([this, readying = IdleWork::Piece()](const QDeadlineTimer &deadline) mutable {
        return fullFormAhead(deadline, readying);
    });
    for (SidebarTab tab : {SidebarTab::voice, SidebarTab::video, SidebarTab::image, SidebarTab::enhancer}) {
        m_ahead->add([this, tab, ahead = PageAhead()](const QDeadlineTimer &deadline) mutable {
            return pageAhead(tab, deadline, ahead);
        });
    }
}

bool AppSidebar::fullFormAhead(const QDeadlineTimer &deadline, IdleWork::Piece &readying)
{
    if (m_making)
        return false; // after the form that shows
    if (!m_full) {
        // The rail shows: the full form is made hidden, at the size it will have.
        m_full = buildFullPanel();
        m_full->hide();
        m_fullAhead = true;
        selectTiles();
        m_full->setGeometry(outOfSight(QSize(panelWidth - 2, height() - 2)));
        readying = IdleWork::readyingHidden(m_full);
        return false;
    }
    return !m_fullAhead || !readying || readying(deadline);
}

bool AppSidebar::pageAhead(SidebarTab tab, const QDeadlineTimer &deadline, PageAhead &ahead)
{
    for (;;) {
        bool stalled = false;
        if (pageAheadStep(tab, deadline, ahead, stalled))
            return true;
        if (stalled || !ahead.waitedFor || !TurnSlicer::roomForAnotherStep(deadline))
            return false;
    }
}

bool AppSidebar::pageAheadStep(SidebarTab tab, const QDeadlineTimer &deadline, PageAhead &ahead, bool &stalled)
{
    if (m_making) {
        stalled = true;
        return false;
    }
    if (!m_content)
        return true;
    ModePage *page = pageOf(tab);
    if (!page) {
        page = makePage(tab, ModePage::Build::inParts);
        m_aheadPages.insert(page);
        // The size the content area gives its pages.
        page->setGeometry(outOfSight(m_history->size()));
        return false;
    }
    if (!m_aheadPages.contains(page))
        return true; // shown meanwhile
    // Each part in steps of its own: built, then its widgets polished, then laid out.
    if (ahead.polishing) {
        if (ahead.polishing(deadline)) {
            ahead.polishing = nullptr;
            ahead.layOut = true;
        }
        return false;
    }
    if (ahead.layOut) {
        IdleWork::layOutHidden(page);
        ahead.layOut = false;
        return false;
    }
    if (!page->isBuilt()) {
        // Ahead, a part a turn; for a page the user waits for, what fits in the turn.
        page->buildMore(ahead.waitedFor ? deadline : QDeadlineTimer(0));
        ahead.polishing = IdleWork::polishing(page);
        return false;
    }
    if (!ahead.painting)
        ahead.painting = IdleWork::painting(page);
    if (!ahead.painting(deadline))
        return false;
    m_readiedPages.insert(page);
    return true;
}

QRect AppSidebar::outOfSight(QSize size)
{
    // Laid out there, a part made ahead asks for no repaint of what shows where it will be.
    return QRect(QPoint(-2 * size.width() - 100, 0), size);
}

bool AppSidebar::readyHidden(const QDeadlineTimer &deadline)
{
    if (isVisible())
        return true;
    if (!m_readyHidden) {
        m_readyHidden = IdleWork::readyingHidden(this);
    }
    return m_readyHidden(deadline);
}

void AppSidebar::updateAccount()
{
    AuthService *session = m_services.authService();
    const std::optional<CloudUserProfile> profile = session ? session->currentUser() : std::nullopt;
    if (m_accountCard)
        m_accountCard->setProfile(profile);
    if (m_rail)
        m_rail->setProfile(profile);
}

void AppSidebar::onAccountMenu(const QString &value)
{
    if (value == QLatin1String("account"))
        _openSettingsDialog(0);
    else if (value == QLatin1String("models"))
        _openSettingsDialog(1);
    else if (value == QLatin1String("preferences"))
        _openSettingsDialog(2);
    else if (value == QLatin1String("logout"))
        startDetached(m_services.authService()->signOut(), "AppSidebar", "Signing out");
}

SettingsDialog *AppSidebar::_openSettingsDialog(int initialTab)
{
    QWidget *host = window();
    // The control that opened it (the account menu's card) has the focus again after it.
    QWidget *opener = m_accountCard && m_accountCard->isVisible() ? m_accountCard : QApplication::focusWidget();
    auto *dialog = new SettingsDialog(initialTab, host, m_services);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FocusReturn::onClose(dialog, opener);
    // The layer over the window stands in for modality, so that a click outside the
    // dialog reaches it and closes the dialog.
    dialog->setModal(false);
    dialog->setWindowModality(Qt::NonModal);
    auto *barrier = new SettingsBarrier(host, dialog);
    QPointer<QWidget> guard(barrier);
    connect(dialog, &QDialog::finished, barrier, [guard] {
        if (guard)
            guard->deleteLater();
    });
    connect(dialog, &QObject::destroyed, barrier, [guard] {
        if (guard)
            guard->deleteLater();
    });
    dialog->show();
    centreOverWindow(dialog, host);
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}
