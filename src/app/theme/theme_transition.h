// Moves the application to a new theme without a flash and without a long turn of the loop.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"

class QWidget;

// Moves the application's theme to a new one over a short time, so a switch between
// light and dark does not flash, and so that no turn of the event loop takes longer
// than a frame (its turns are pieces of the loop's slicer, TurnSlicer's now lane). Each
// shown window is covered by the picture it shows when the switch starts; under it the
// widgets it shows in view are restyled a slice at a time (ThemeRestyle); then a picture
// of the restyled window is drawn a band at a time, the old picture fades into it, and
// the cover gives way to the window a band at a time. The cover is opaque, so nothing
// under it is painted until it gives way. The widgets shown out of view (scrolled away),
// then the hidden ones, are restyled between the fade's frames and after the fade, each
// one before it comes into view or shows.
//
// The whole change, from the toggle until the cover is gone, takes the transition's
// duration: the fade has what the readying of its pictures left of it, less the
// uncovering that follows (but never less than a quarter of the duration, a few frames,
// so that it stays a fade on a slow machine).
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    // What a turn of the event loop does meanwhile: ready the pictures of what the
    // windows show, restyle a slice of widgets, draw a band of a window's new picture,
    // show a frame of the fade, uncover a band, or (nothing covered any more) restyle a
    // slice of the hidden widgets left.
    enum class Stage { idle, covering, restyling, picturing, fading, uncovering, finishing };

    explicit ThemeTransition(QObject *parent = nullptr);
    // A transition under way ends at once: the widgets left are restyled, the covers go.
    ~ThemeTransition() override;

    int duration() const { return m_duration; }
    void setDuration(int milliseconds) { m_duration = milliseconds; }

    // Starts from what the windows show now (also half-way through a transition).
    void animateTo(const ThemeData &target);

    // Marks `widget` as one that answers a toggle at once (the theme switch): when a
    // transition starts, the picture over its window shows it as it draws itself once the
    // toggle's turn has changed it, so the user sees the answer in the next frame; the
    // rest of the window changes with the fade.
    static void answersAtOnce(QWidget *widget);
    bool isRunning() const { return m_stage != Stage::idle; }
    Stage stage() const { return m_stage; }

protected:
    bool event(QEvent *event) override;

private:
    static QEvent::Type showAnswersEvent();
    bool coverSome(double sliceMs, const QElapsedTimer &clock);
    QList<QWidget *> coveredWindows() const;
    void removeCovers();
    void dropUnfitCovers();
    void turn(const QDeadlineTimer &deadline);
    void scheduleTurn();
    void stopTurns();
    // Draws bands of the windows' new pictures; the fade starts once they are whole.
    void drawNewPictures(double sliceMs, const QElapsedTimer &clock);
    void startFade();
    // The fade is over: the covers show the new pictures whole, and give way.
    void endFade();
    // How long the fade takes: what is left of the duration since the toggle, less the
    // time the covers will take to give way.
    int fadeDuration() const;
    // True when a part that answers at once waits to show.
    bool showAnswers();
    void end();

    QVariantAnimation m_fade;
    ThemeRestyle m_restyle;
    ThemeData m_to;
    QList<QPointer<QWidget>> m_covers;
    QList<QPointer<QWidget>> m_pending; // covers whose picture is still being readied
    Stage m_stage = Stage::idle;
    int m_duration = 200;
    QElapsedTimer m_sinceToggle; // the whole change is timed from the last toggle
    QElapsedTimer m_fadeClock;   // since the fade started
    QElapsedTimer m_picturing;   // since the windows' new pictures began to be drawn
    bool m_turnQueued = false;   // the slicer holds the next turn
};
