// Moves the application to a new theme without a flash and without a long turn of the loop.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include "theme/taverin_theme.h"
#include "theme/theme_restyle.h"

class QWidget;

// Moves the application's theme to a new one over a short time, so a switch between
// light and dark does not flash, and so that no turn of the event loop takes longer
// than a frame. Each shown window is covered by the picture it shows when the switch
// starts; under it the widgets are restyled a slice at a time (ThemeRestyle); then a
// picture of the restyled window is drawn a band at a time, the old picture fades into
// it, and the cover gives way to the window a band at a time. The cover is opaque, so
// nothing under it is painted until it gives way.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    // What a turn of the event loop does meanwhile: ready the pictures of what the
    // windows show, restyle a slice of widgets, draw a band of a window's new picture,
    // show a frame of the fade, or uncover a band.
    enum class Stage { idle, covering, restyling, picturing, fading, uncovering };

    explicit ThemeTransition(QObject *parent = nullptr);
    // A transition under way ends at once: the widgets left are restyled, the covers go.
    ~ThemeTransition() override;

    int duration() const { return m_duration; }
    void setDuration(int milliseconds) { m_duration = milliseconds; }

    // Starts from what the windows show now (also half-way through a transition).
    void animateTo(const ThemeData &target);
    bool isRunning() const { return m_stage != Stage::idle; }
    Stage stage() const { return m_stage; }

    // About how long a turn's share of the work may take, in milliseconds: a quarter
    // of a frame, which leaves the rest of it to what else the turn handles (the
    // layouts and paints the work leads to, input, other timers).
    static constexpr double sliceMs = 4.0;
    // A turn that finds the loop busy for this long since the last one (the layouts a
    // restyle led to, a paint) leaves its share to the next pass; never twice in a row.
    static constexpr double busyBeforeMs = 4.0;

private:
    bool coverSome(const QElapsedTimer &clock);
    QList<QWidget *> coveredWindows() const;
    void removeCovers();
    void dropUnfitCovers();
    void turn();
    void scheduleTurn();
    void startFade();
    void end();

    QTimer m_turns;
    QVariantAnimation m_fade;
    ThemeRestyle m_restyle;
    ThemeData m_to;
    QList<QPointer<QWidget>> m_covers;
    QList<QPointer<QWidget>> m_pending;   // covers whose picture is still being readied
    Stage m_stage = Stage::idle;
    int m_duration = 200;
    QElapsedTimer m_sinceTurn;   // since the last turn ended
    bool m_yielded = false;      // the last turn left its share to the next pass
};
