// Restyles the application for a new theme a slice of widgets at a time.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "theme/taverin_theme.h"

class QElapsedTimer;
class QWidget;

// Restyles every live widget for a new theme over several turns of the event loop, while
// the windows it is told of are covered by a picture (ThemeTransition), so that no turn
// does more than a slice of a few milliseconds.
//
// The work is the one Qt does when the application's sheet is replaced (each widget
// polished by the new sheet and told of the style change), taken apart:
//  1. Qt's caches of the old sheet are let go in a turn of their own;
//  2. palette and sheet are replaced together in the next one, in place: the sheet's
//     style stays, and no widget is unpolished or polished there (TaverinTheme's
//     replaceSheetInPlace); only the widgets of shown windows nothing covers are restyled
//     there and then;
//  3. the widgets of the covered windows that show in view are polished by the new sheet,
//     then told of the style change (as Qt does: a widget that works out its size from
//     others' hears of it once they are restyled), a slice at a time: the windows' new
//     picture can be taken once they are;
//  4. then those shown out of view (scrolled out of their scroll area's view: the picture
//     does not show them) the same way, while the picture fades in and after; one that
//     comes into view meanwhile (scrolled there) is restyled before the window paints;
//  5. then the hidden rest the same way, during the fade and after. One shown meanwhile
//     is restyled before it paints; until its turn, a hidden widget keeps the colours of
//     the old sheet (its sizes are the same in both themes' sheets).
// A restyle started again mid-way heads for the new theme from wherever it is.
class ThemeRestyle : public QObject
{
    Q_OBJECT
public:
    explicit ThemeRestyle(QObject *parent = nullptr);
    // Whatever is left is restyled at once: nothing stays half-styled.
    ~ThemeRestyle() override;

    // Starts a restyle to `target`, or heads a running one there. Widgets of the shown
    // windows in `covered` may wait for their slice; those of other shown windows are
    // restyled in the turn where the sheet is replaced.
    void start(const ThemeData &target, const QList<QWidget *> &covered);
    // Restyles for about `budgetMs` milliseconds at most (a widget at a time), then
    // returns; true once nothing is left.
    bool step(double budgetMs);
    // Restyles all that is left now.
    void finish();
    // Restyles now all that is left of what shows, in view or not (isSeenDone).
    void finishShown();
    // Restyles now the widgets shown out of view that have come into view since the
    // restyle started (scrolled there), so that a picture taken now shows them restyled.
    void restyleComeIntoView();
    // Stops where it is, leaving the rest to a restyle of the whole application that
    // follows at once (TaverinTheme::apply).
    void abandon();

    bool isDone() const { return m_phase == Phase::idle; }
    // True once the sheet is replaced and every widget shown in view restyled: a picture of
    // a covered window taken now shows the new theme.
    bool isShownDone() const { return isSeenDone() || m_phase == Phase::outOfView; }
    // True once the widgets shown out of view are restyled too.
    bool isSeenDone() const { return m_phase == Phase::idle || m_phase == Phase::hidden; }
    // The theme being restyled to (the last one asked for).
    const ThemeData &target() const { return m_target; }

    // The restyle under way, if any.
    static ThemeRestyle *active();
    // True when `widget` still waits for its restyle by the new sheet.
    bool isWaiting(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Phase { idle, replacing, shown, outOfView, hidden };
    // The widgets of one pass, polished then told of the change, a slice at a time.
    struct Pass
    {
        QList<QPointer<QWidget>> widgets;
        qsizetype next = 0;
        bool polishing = true;
    };

    void replaceSheet();
    bool restyleSome(Pass &pass, double budgetMs, const QElapsedTimer &clock);
    void polish(QWidget *widget);
    void tell(QWidget *widget);
    void restyleNow(QWidget *widget);
    bool mayWait(const QWidget *widget) const;
    void setWatching(bool watching);
    void end();

    Phase m_phase = Phase::idle;
    ThemeData m_target;
    QList<QPointer<QWidget>> m_covered;
    Pass m_shown;     // the widgets the covered windows show in view
    Pass m_outOfView; // those shown out of view
    Pass m_hidden;    // the hidden ones
    // The widgets not yet polished by the new sheet, and those not yet told of the style
    // change. Keyed by address, checked by pointer.
    QHash<const QWidget *, QPointer<QWidget>> m_waiting;
    QHash<const QWidget *, QPointer<QWidget>> m_untold;
    // The widgets shown out of view and their parents: one of them moved or resized may
    // bring some into view, which are then restyled before the window paints.
    QSet<const QWidget *> m_outOfViewPlaces;
    bool m_viewMayHaveChanged = false;
    bool m_oldCachesDropped = false; // replacing: Qt's caches of the old sheet are gone
    bool m_watching = false;
};
