// Restyles the application for a new theme a slice of widgets at a time.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include "theme/taverin_theme.h"

class QElapsedTimer;
class QWidget;

// Restyles every live widget for a new theme over several turns of the event loop, while
// the windows it is told of are covered by a picture (ThemeTransition), so that no turn
// does more than a slice of a few milliseconds.
//
// The work is the one Qt does when the application's sheet is replaced (each widget
// unpolished by the old sheet, the sheet and the palette replaced, each widget polished
// by the new sheet and told of the style change), taken apart:
//  1. the widgets of the covered windows and of hidden windows are unpolished, a slice
//     at a time (under the picture their look does not matter);
//  2. Qt's caches of the old sheet are let go in a turn, then palette and sheet are
//     replaced together in the next one (TaverinTheme::apply's work):
//     only the widgets still polished, those of shown windows nothing covers, are
//     restyled by Qt there and then;
//  3. the waiting widgets are polished by the new sheet, then all of them are told of
//     the style change (as Qt does: a widget that works out its size from others' hears
//     of it once they are restyled), a slice at a time, in each pass first those shown,
//     then the hidden rest. One that is shown meanwhile is restyled before it paints.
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
    // Stops where it is, leaving the rest to a restyle of the whole application that
    // follows at once (TaverinTheme::apply): the widgets it unpolished count as
    // polished again, so that the sheet's replacement restyles them with the others.
    void abandon();

    bool isDone() const { return m_phase == Phase::idle; }
    // True once the sheet is replaced and every shown widget restyled: a picture of a
    // covered window taken now shows the new theme.
    bool isShownDone() const;
    // The theme being restyled to (the last one asked for).
    const ThemeData &target() const { return m_target; }

    // The restyle under way, if any.
    static ThemeRestyle *active();
    // True when `widget` is unpolished and waits for the new sheet: a style property set
    // meanwhile needs no restyle of its own.
    bool isWaiting(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Phase { idle, unpolishing, polishing };

    void collectToUnpolish();
    bool unpolishSome(double budgetMs, const QElapsedTimer &clock);
    void replaceSheet();
    bool polishSome(double budgetMs, const QElapsedTimer &clock);
    void restyleNow(QWidget *widget);
    bool mayWait(const QWidget *widget) const;
    void setWatching(bool watching);
    void end();

    Phase m_phase = Phase::idle;
    ThemeData m_target;
    QList<QPointer<QWidget>> m_covered;
    // Unpolishing: the widgets still to unpolish. Polishing: the widgets still to polish
    // (if they wait) and to tell of the style change, shown ones first.
    QList<QPointer<QWidget>> m_queue;
    qsizetype m_next = 0;
    qsizetype m_shownEnd = 0; // polishing: the queue's shown widgets end here
    bool m_polishPass = true; // polishing: polish the widgets, then tell them
    qsizetype m_told = 0;     // polishing: the widgets told of the change end here
    // Widgets this restyle unpolished and that wait for the new sheet, and (polishing)
    // the widgets not yet told of the style change. Keyed by address, checked by pointer.
    QHash<const QWidget *, QPointer<QWidget>> m_waiting;
    QHash<const QWidget *, QPointer<QWidget>> m_untold;
    bool m_oldCachesDropped = false; // unpolishing: Qt's caches of the old sheet are gone
    bool m_watching = false;
};
