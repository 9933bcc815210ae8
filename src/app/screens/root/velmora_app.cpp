#include "screens/root/velmora_app.h"

#include <QLocale>
#include <QVBoxLayout>

#include "screens/root/auth_gate.h"
#include "screens/root/downloads_only_window.h"
#include "screens/root/window_page_stack.h"
#include "theme/taverin_theme.h"
#include "theme/theme_transition.h"
#include "widgets/common/drag_scroll_behavior.h"
#include "widgets/common/focus_ring.h"

VelmoraApp::VelmoraApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VelmoraApp"));
    setWindowTitle(applicationTitle);
    // English (United States) only.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    setLocale(locale);
    DragScrollBehavior::install();
    FocusRing::everywhere();

    m_transition = new ThemeTransition(this);
    TaverinTheme::apply(TaverinTheme::dark());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The home lies at the bottom of the window's pages; full-window pages go over it.
    m_pages = new WindowPageStack(this);
    layout->addWidget(m_pages);
    build();
}

bool VelmoraApp::isDownloadsOnly(const QByteArray &directScreen)
{
    return directScreen == "downloads";
}

VelmoraApp::~VelmoraApp()
{
    // A theme change under way ends now, restyling widgets that are all still whole. As a
    // child it ended while the window's children were being deleted, polishing widgets
    // half gone: a later restyle then crashed now and then on a widget made afterwards
    // (the style sheet's caches seem to keep what they learnt of a widget being deleted,
    // found again by a new one at the same address).
    delete m_transition;
    m_transition = nullptr;
}

void VelmoraApp::_toggleTheme()
{
    _themeMode = _themeMode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
    m_transition->animateTo(_themeMode == ThemeMode::dark ? TaverinTheme::dark() : TaverinTheme::light());
    build();
}

void VelmoraApp::build()
{
    const bool isDark = _themeMode == ThemeMode::dark;
    const bool downloadsOnly = isDownloadsOnly(qgetenv("DIRECT_SCREEN"));
    if (m_home && downloadsOnly == m_downloadsOnly) {
        if (auto *window = qobject_cast<DownloadsOnlyWindow *>(m_home))
            window->setIsDark(isDark);
        else if (auto *gate = qobject_cast<AuthGate *>(m_home))
            gate->setIsDark(isDark);
        return;
    }
    if (m_home) {
        m_pages->removeWidget(m_home);
        m_home->deleteLater();
    }
    QPointer<VelmoraApp> self(this);
    auto toggle = [self] {
        if (self)
            self->_toggleTheme();
    };
    m_downloadsOnly = downloadsOnly;
    if (downloadsOnly)
        m_home = new DownloadsOnlyWindow(isDark, toggle, this);
    else
        m_home = new AuthGate(isDark, toggle, this);
    m_pages->insertWidget(0, m_home);
}
