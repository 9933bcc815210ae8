// The workspace's side panel: the rail or the full panel with its tabs, content and account card.
#include "widgets/sidebar/app_sidebar.h"

#include "widgets/common/centred_over_window.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

#include "services/downloads/model_download_service.h"
#include "services/net/start_detached.h"
#include "services/session/auth_service.h"
#include "theme/color_roles.h"
#include "widgets/common/animated_value.h"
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
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), themeColor(ColorRole::sidebarBarrier));
    }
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

AppSidebar::AppSidebar(Inputs inputs, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_services(StudioServices::current())
    , m_inputs(std::move(inputs))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("appSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("sidebarFrame"));
    outer->addWidget(m_frame);
    m_forms = new QStackedLayout(m_frame);
    m_forms->setContentsMargins(1, 1, 1, 1);

    m_widthAnimation = new QVariantAnimation(this);
    m_widthAnimation->setDuration(250);
    m_widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedWidth(value.toInt()); });
    setFixedWidth(m_inputs.isCollapsed ? railWidth : panelWidth);

    // Download progress of any model refreshes the mode panels' lock state, at most
    // once per pass of the event loop however many events arrive.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &AppSidebar::refreshPanels);
    connect(m_services.downloadService(), &ModelDownloadService::globalProgress, this, [this] { m_refreshTimer->start(); });

    if (AuthService *session = m_services.authService()) {
        connect(session, &AuthService::changed, this, &AppSidebar::updateAccount);
        startDetached(session->getCurrentUser(), "AppSidebar", "Loading the profile");
    }
    applyInputs(true);
}

AppSidebar::~AppSidebar() = default;

void AppSidebar::setInputs(Inputs inputs)
{
    const bool formChanged = inputs.isCollapsed != m_inputs.isCollapsed;
    // The workspace's tab always wins over the panel's own choice.
    m_inputs = std::move(inputs);
    if (formChanged) {
        const int target = m_inputs.isCollapsed ? railWidth : panelWidth;
        if (isVisible()) {
            m_widthAnimation->stop();
            m_widthAnimation->setStartValue(width());
            m_widthAnimation->setEndValue(target);
            m_widthAnimation->start();
        } else {
            setFixedWidth(target);
        }
    }
    applyInputs(false);
}

void AppSidebar::applyInputs(bool first)
{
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
    m_forms->setCurrentWidget(m_inputs.isCollapsed ? static_cast<QWidget *>(m_rail) : m_full);
}

void AppSidebar::buildRail()
{
    m_rail = new SidebarRail(m_frame);
    m_forms->addWidget(m_rail);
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
    m_forms->addWidget(full);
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

QWidget *AppSidebar::contentFor(SidebarTab tab)
{
    // Each mode panel is made the first time its tab shows and kept from then on.
    auto add = [this](QWidget *panel) {
        m_content->addWidget(panel);
        return panel;
    };
    switch (tab) {
    case SidebarTab::voice:
        if (!m_voicePanel)
            add(m_voicePanel = new VoiceModePanel([this] { call(m_callbacks.onCreateNewVoiceProject); }, m_content));
        return m_voicePanel;
    case SidebarTab::video:
        if (!m_videoPanel)
            add(m_videoPanel = new VideoModePanel(
                    [this] { call(m_callbacks.onCreateNewVideoProject); },
                    [this](const QString &m) { call(m_callbacks.onVideoModelSelected, m); },
                    [this](const VideoTemplate &t) { call(m_callbacks.onVideoTemplateSelected, t); }, m_content));
        return m_videoPanel;
    case SidebarTab::image:
        if (!m_imagePanel)
            add(m_imagePanel = new ImageModePanel(
                    [this] { call(m_callbacks.onCreateNewImageProject); },
                    [this](const QString &m) { call(m_callbacks.onImageModelSelected, m); },
                    [this](const ImageTemplate &t) { call(m_callbacks.onImageTemplateSelected, t); }, m_content));
        return m_imagePanel;
    case SidebarTab::enhancer:
        if (!m_enhancerPanel)
            add(m_enhancerPanel = new EnhancerModePanel(
                    [this] { call(m_callbacks.onCreateNewEnhanceProject); },
                    [this](const QString &m) { call(m_callbacks.onEnhancerModelSelected, m); }, m_content));
        return m_enhancerPanel;
    case SidebarTab::history:
    case SidebarTab::cloud:
    case SidebarTab::library:
        break;
    }
    return m_history;
}

void AppSidebar::applySelectedTab()
{
    if (m_rail)
        m_rail->setSelectedTab(m_inputs.selectedTab);
    for (SidebarTabTile *tile : std::as_const(m_tabTiles))
        tile->setSelected(tile->tab() == m_inputs.selectedTab);
    if (m_content)
        showContent(contentFor(m_inputs.selectedTab));
}

void AppSidebar::showContent(QWidget *page)
{
    if (page == m_content->currentWidget())
        return;
    // What shows now, a fade already under way included, fades out over the new page.
    const bool fade = m_content->isVisible() && m_content->currentWidget();
    const QPixmap shown = fade ? m_content->grab() : QPixmap();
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
    page->setGraphicsEffect(new QGraphicsOpacityEffect(page));
    m_contentFade->setValue(0.0);
    m_contentFade->animateTo(1.0);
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

void AppSidebar::refreshPanels()
{
    if (m_imagePanel)
        m_imagePanel->refresh();
    if (m_videoPanel)
        m_videoPanel->refresh();
    if (m_enhancerPanel)
        m_enhancerPanel->refresh();
    if (m_voicePanel)
        m_voicePanel->refresh();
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
    auto *dialog = new SettingsDialog(initialTab, host, m_services);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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
