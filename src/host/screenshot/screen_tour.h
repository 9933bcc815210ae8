#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "host/main_interface.h"

class HomeScreen;
class QWidget;
class VelmoraApp;

// Drives the real studio, started as Halvex starts it, to one of its named screens in
// one theme, and takes the picture a user would see. The screenshot tool and the
// contrast test share it.
namespace ScreenTour {

enum class Theme { dark, light };

struct Screen
{
    QString name;
    QString description;
    // Shown only to someone signed in: the tour starts the local stand-ins (once per
    // process) and signs in with their demo account as a user would.
    bool signedIn = false;
};

// The screens the tour knows, in the order a process that visits many should take
// them: the splash first, because the session is unknown only until the first
// restore of a process ends.
const QList<Screen> &screens();
bool knows(const QString &name);
QString themeName(Theme theme);

// One run of the studio: started by open() and closed when this goes, leaving the
// application's palette, style sheet and font as the process began with them, so that
// each visit starts like a new process. Run it inside a PrivateHome.
class Visit
{
public:
    Visit();
    ~Visit();
    Visit(const Visit &) = delete;
    Visit &operator=(const Visit &) = delete;

    // Starts the studio (the same host start as Halvex, routed by DIRECT_SCREEN), drives
    // it to `screen` like a user, presses the theme toggle for the light theme (after the
    // drive, or before it with switchThemeFirst) and waits for the transition to end. An
    // empty text when the screen is shown, otherwise what went wrong. Call it once.
    QCoro::Task<QString> open(QString screen, Theme theme);

    // Time allowed to each step of the drive.
    std::chrono::milliseconds stepLimit{5000};
    // The light theme is switched before the drive, not after it: what the drive opens is
    // then made in a theme switched live (as for a user who switched it earlier).
    bool switchThemeFirst = false;

    QWidget *window() const;
    VelmoraApp *app() const;

    // The windows of the picture: the main window, then the visible windows over it (its
    // dialogs, then the pop-up menus, then the toast), each at its place in the picture.
    QList<QWidget *> windows() const;
    QPoint placeInPicture(const QWidget *window) const;
    // The picture of the windows, taken once late deletions and pending layouts are done.
    QImage capture() const;
    // Runs the late deletions (a replaced screen) and what else is posted (layouts).
    static void settle();

private:
    QCoro::Task<QString> drive(QString screen);
    QCoro::Task<QString> signIn();
    QCoro::Task<QString> driveWorkspace(QString screen);
    // A new project of the tab shown ("Image", "Video", "Voice") with `model` chosen in
    // the composer (the library of the process keeps an earlier visit's feed).
    QCoro::Task<QString> startProject(QPointer<HomeScreen> home, QString kind, QString model);
    // Each prompt typed into the composer and sent, once the last one's answer shows.
    QCoro::Task<QString> fillFeed(QPointer<HomeScreen> home, QStringList prompts);
    // The screens of a rental and of the cloud library (screen_tour_cloud.cpp).
    static bool rentsAGpu(const QString &screen);
    QCoro::Task<QString> driveRental(QPointer<HomeScreen> home, QString screen);
    QCoro::Task<QString> rent(QPointer<HomeScreen> home, bool confirm, QStringList models);
    QCoro::Task<QString> savePictures(QPointer<HomeScreen> home, QStringList prompts);
    QCoro::Task<QString> toggleTheme();

    std::optional<MainInterface> m_interface;
    std::optional<QByteArray> m_directScreen; // as found, restored when the visit ends
};

} // namespace ScreenTour
