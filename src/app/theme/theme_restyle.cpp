// Restyles the application for a new theme a slice of widgets at a time.
#include "theme/theme_restyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include "loop/turn_slicer.h"

namespace {

ThemeRestyle *activeRestyle = nullptr;

// The pictures ThemeTransition lays over the windows take no part in the restyle.
bool isCover(const QWidget *widget)
{
    return widget->objectName() == QLatin1String("ThemeCover");
}

bool elapsed(const QElapsedTimer &clock, double budgetMs)
{
    return clock.nsecsElapsed() >= qint64(budgetMs * 1e6);
}

// True when some of the shown `widget` lies inside each of its parents up to its window:
// one scrolled out of its scroll area's view (or outside any parent) is not painted.
bool inView(const QWidget *widget)
{
    QRect area = widget->rect();
    for (const QWidget *at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        area.translate(at->pos());
        area &= at->parentWidget()->rect();
        if (area.isEmpty())
            return false;
    }
    return !area.isEmpty();
}

bool holds(const QHash<const QWidget *, QPointer<QWidget>> &widgets, const QWidget *widget)
{
    const auto it = widgets.constFind(widget);
    return it != widgets.constEnd() && it.value() == widget;
}

} // namespace

ThemeRestyle::ThemeRestyle(QObject *parent) : QObject(parent) {}

ThemeRestyle::~ThemeRestyle()
{
    finish();
}

ThemeRestyle *ThemeRestyle::active()
{
    return activeRestyle;
}

bool ThemeRestyle::isWaiting(const QWidget *widget) const
{
    return holds(m_waiting, widget);
}

void ThemeRestyle::start(const ThemeData &target, const QList<QWidget *> &covered)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        TaverinTheme::apply(target);
        return;
    }
    // One restyle at a time: another one under way hands over what it has done.
    if (activeRestyle && activeRestyle != this)
        activeRestyle->finish();
    activeRestyle = this;
    // Its turns are the restyle's: work ahead beside one would make that turn a frame late.
    if (TurnSlicer *slicer = TurnSlicer::instance())
        slicer->claim(this);
    m_target = target;
    m_covered.clear();
    for (QWidget *window : covered)
        m_covered.append(window);
    // Mid-way the sheet of an earlier target may be in place: every widget is restyled
    // again once the new one is; until then those still waiting for the earlier one get it
    // when they show.
    m_phase = Phase::replacing;
    m_oldCachesDropped = false;
    setWatching(true);
}

bool ThemeRestyle::mayWait(const QWidget *widget) const
{
    const QWidget *window = widget->window();
    if (!window->isVisible())
        return true;
    for (const auto &covered : m_covered) {
        if (covered == window)
            return true;
    }
    return false;
}

void ThemeRestyle::polish(QWidget *widget)
{
    const auto it = m_waiting.find(widget);
    if (it == m_waiting.end() || it.value() != widget)
        return;
    m_waiting.erase(it);
    // Polishing a polished widget again works its style out anew from the sheet in place,
    // as unpolishing it and polishing it would.
    widget->style()->polish(widget);
}

void ThemeRestyle::tell(QWidget *widget)
{
    const auto it = m_untold.find(widget);
    if (it == m_untold.end() || it.value() != widget)
        return;
    m_untold.erase(it);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &change);
    widget->update();
}

void ThemeRestyle::restyleNow(QWidget *widget)
{
    polish(widget);
    tell(widget);
}

bool ThemeRestyle::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A widget that shows before its turn is restyled before it paints.
        if (watched->isWidgetType())
            restyleNow(static_cast<QWidget *>(watched));
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        if (m_phase == Phase::outOfView && watched->isWidgetType()
            && m_outOfViewPlaces.contains(static_cast<QWidget *>(watched)))
            m_viewMayHaveChanged = true;
        break;
    case QEvent::UpdateRequest:
        // A window about to paint: what came into view is restyled first.
        if (m_viewMayHaveChanged) {
            m_viewMayHaveChanged = false;
            restyleComeIntoView();
        }
        break;
    default:
        break;
    }
    return false;
}

void ThemeRestyle::replaceSheet()
{
    TaverinTheme::replaceSheetInPlace(m_target);
    // Every widget the old sheet polished waits for the new one: first the ones the
    // covered windows show in view, then those they show out of view, then the hidden
    // rest. Those shown where nothing covers them are restyled now. (A widget not
    // polished yet is polished by the new sheet when it first shows, as Qt does.)
    m_waiting.clear();
    m_untold.clear();
    m_shown = {};
    m_outOfView = {};
    m_hidden = {};
    QList<QWidget *> now;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->windowType() == Qt::Desktop || !widget->testAttribute(Qt::WA_WState_Polished) || isCover(widget))
            continue;
        m_waiting.insert(widget, widget);
        m_untold.insert(widget, widget);
        if (!widget->isVisible())
            m_hidden.widgets.append(widget);
        else if (mayWait(widget))
            (inView(widget) ? m_shown : m_outOfView).widgets.append(widget);
        else
            now.append(widget);
    }
    m_outOfViewPlaces.clear();
    m_viewMayHaveChanged = false;
    for (const QPointer<QWidget> &widget : std::as_const(m_outOfView.widgets)) {
        for (const QWidget *at = widget; at && !m_outOfViewPlaces.contains(at); at = at->parentWidget())
            m_outOfViewPlaces.insert(at);
    }
    for (QWidget *widget : std::as_const(now))
        polish(widget);
    for (QWidget *widget : std::as_const(now))
        tell(widget);
    m_phase = Phase::shown;
    emit TaverinTheme::notifier()->changed();
}

bool ThemeRestyle::restyleSome(Pass &pass, double budgetMs, const QElapsedTimer &clock)
{
    // As Qt does it: every widget polished first, then every widget told of the change
    // (a widget that works out its size from others' is told once they are restyled).
    while (pass.polishing) {
        if (pass.next >= pass.widgets.size()) {
            pass.polishing = false;
            pass.next = 0;
            break;
        }
        if (elapsed(clock, budgetMs))
            return false;
        if (QWidget *widget = pass.widgets.at(pass.next++))
            polish(widget);
    }
    while (pass.next < pass.widgets.size()) {
        if (elapsed(clock, budgetMs))
            return false;
        QWidget *widget = pass.widgets.at(pass.next);
        // A scroll area lays out what it holds when told (a side panel's page: some
        // milliseconds): it is told in a turn of its own.
        if (widget && qobject_cast<QAbstractScrollArea *>(widget) && holds(m_untold, widget)
            && elapsed(clock, budgetMs / 8))
            return false;
        ++pass.next;
        if (widget)
            tell(widget);
    }
    return true;
}

bool ThemeRestyle::step(double budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    switch (m_phase) {
    case Phase::idle:
        return true;
    case Phase::replacing:
        // Qt's caches of the old sheet (its rules for every widget and state met, some
        // megabytes in a big window) are let go in a turn of their own: freeing them is
        // the longest part. Palette and sheet are replaced in the next one.
        if (!m_oldCachesDropped) {
            qApp->style()->unpolish(qApp);
            m_oldCachesDropped = true;
        } else {
            replaceSheet();
        }
        return false;
    case Phase::shown:
        // What shows is whole at the end of its pass: the turn ends there.
        if (restyleSome(m_shown, budgetMs, clock)) {
            // Widgets scrolled into view meanwhile show too: a pass of their own.
            m_shown = {};
            for (qsizetype i = m_outOfView.widgets.size() - 1; i >= 0; --i) {
                QWidget *widget = m_outOfView.widgets.at(i);
                if (widget && widget->isVisible() && inView(widget)) {
                    m_shown.widgets.prepend(widget);
                    m_outOfView.widgets.removeAt(i);
                }
            }
            if (m_shown.widgets.isEmpty())
                m_phase = Phase::outOfView;
        }
        return false;
    case Phase::outOfView:
        // So is what shows out of view.
        if (restyleSome(m_outOfView, budgetMs, clock)) {
            m_outOfView = {};
            m_outOfViewPlaces.clear();
            m_phase = Phase::hidden;
        }
        return false;
    case Phase::hidden:
        if (!restyleSome(m_hidden, budgetMs, clock))
            return false;
        // Widgets waiting in neither list (none that the passes missed, but nothing stays
        // half-styled).
        for (const QPointer<QWidget> &widget : m_waiting.values()) {
            if (widget)
                polish(widget);
        }
        for (const QPointer<QWidget> &widget : m_untold.values()) {
            if (widget)
                tell(widget);
        }
        end();
        return true;
    }
    return true;
}

void ThemeRestyle::finish()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || QCoreApplication::closingDown()) {
        abandon();
        return;
    }
    while (m_phase != Phase::idle)
        step(1e9);
}

void ThemeRestyle::finishShown()
{
    while (!isSeenDone())
        step(1e9);
}

void ThemeRestyle::restyleComeIntoView()
{
    if (m_phase != Phase::outOfView)
        return;
    for (const QPointer<QWidget> &widget : std::as_const(m_outOfView.widgets)) {
        if (widget && (holds(m_waiting, widget) || holds(m_untold, widget)) && widget->isVisible() && inView(widget))
            restyleNow(widget);
    }
}

void ThemeRestyle::abandon()
{
    end();
}

void ThemeRestyle::end()
{
    m_phase = Phase::idle;
    m_shown = {};
    m_outOfView = {};
    m_hidden = {};
    m_waiting.clear();
    m_untold.clear();
    m_outOfViewPlaces.clear();
    m_viewMayHaveChanged = false;
    setWatching(false);
    if (activeRestyle == this)
        activeRestyle = nullptr;
    if (TurnSlicer *slicer = TurnSlicer::instance())
        slicer->release(this);
}

void ThemeRestyle::setWatching(bool watching)
{
    if (watching == m_watching || !qApp)
        return;
    m_watching = watching;
    if (watching)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}
