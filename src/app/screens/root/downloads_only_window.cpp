/*
 * Stacks a top bar over the downloads screen and paints the themed background behind them. A theme
 * change replaces only the top bar, so the downloads screen keeps its state.
 */
#include "screens/root/downloads_only_window.h"

#include <QPainter>
#include <QVBoxLayout>

#include "models/studio_execution_mode.h"
#include "screens/downloads/downloads_screen.h"
#include "screens/home/top_bar.h"
#include "theme/color_roles.h"

DownloadsOnlyWindow::DownloadsOnlyWindow(bool isDark, std::function<void()> onToggleTheme, QWidget *parent)
    : QWidget(parent), m_isDark(isDark), m_onToggleTheme(std::move(onToggleTheme))
{
    setObjectName(QStringLiteral("DownloadsOnlyWindow"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_topBar = buildTopBar();
    m_column->addWidget(m_topBar);
    m_downloads = buildDownloadsScreen();
    // The stretch of 1 gives the downloads screen the height the top bar leaves.
    m_column->addWidget(m_downloads, 1);
}

void DownloadsOnlyWindow::setIsDark(bool isDark)
{
    if (isDark == m_isDark && m_topBar)
        return;
    // Must be stored before buildTopBar(), which reads the flag from the member.
    m_isDark = isDark;
    QWidget *old = m_topBar;
    m_topBar = buildTopBar();
    // Puts the new bar in the old one's place; addWidget would append it below the downloads
    // screen.
    m_column->replaceWidget(old, m_topBar);
    // Later: the old bar's own theme button may have brought us here.
    old->hide();
    old->deleteLater();
}

void DownloadsOnlyWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themeColor(ColorRole::chrome));
}

// The children. Each builder names one screen class; swapping a stand-in for the real
// screen changes only the class named here.

QWidget *DownloadsOnlyWindow::buildTopBar()
{
    // The values are matched by position, so they must keep the order of the fields in Inputs.
    TopBar::Inputs inputs{QStringLiteral("HALVEX AI"),
                          QStringLiteral("Neural Inference Hub"),
                          2450,
                          true,
                          false,
                          m_isDark,
                          false,
                          StudioExecutionMode::local,
                          QString()};
    TopBar::Callbacks callbacks;
    // Copied, not moved, because every later bar needs the callback again.
    callbacks.onToggleTheme = m_onToggleTheme;
    return new TopBar(std::move(inputs), std::move(callbacks), this);
}

QWidget *DownloadsOnlyWindow::buildDownloadsScreen()
{
    return new DownloadsScreen(this);
}
