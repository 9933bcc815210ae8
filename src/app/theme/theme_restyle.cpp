// Restyles the application for a new theme a slice of widgets at a time.
#include "theme/theme_restyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include <utility>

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

void tellStyleChanged(QWidget *widget)
{
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &change);
    widget->update();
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
    const auto it = m_waiting.constFind(widget);
    return it != m_waiting.constEnd() && it.value() == widget;
}

bool ThemeRestyle::isShownDone() const
{
    return m_phase == Phase::idle || (m_phase == Phase::polishing && !m_polishPass && m_told >= m_shownEnd);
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
    // Mid-way through polishing the sheet of an earlier target is in place: the widgets
    // polished by it are unpolished again, those still waiting go on waiting.
    m_untold.clear();
    m_queue.clear();
    m_next = 0;
    m_phase = Phase::unpolishing;
    m_oldCachesDropped = false;
    setWatching(true);
    collectToUnpolish();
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

void ThemeRestyle::collectToUnpolish()
{
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *widget : all) {
        if (!widget->testAttribute(Qt::WA_WState_Polished) || widget->windowType() == Qt::Desktop || isWaiting(widget)
            || !mayWait(widget))
            continue;
        m_queue.append(widget);
    }
}

bool ThemeRestyle::unpolishSome(double budgetMs, const QElapsedTimer &clock)
{
    while (m_next < m_queue.size()) {
        if (elapsed(clock, budgetMs))
            return false;
        QWidget *widget = m_queue.at(m_next++);
        // Gone, shown in a window nothing covers, or unpolished already meanwhile.
        if (!widget || !widget->testAttribute(Qt::WA_WState_Polished) || !mayWait(widget))
            continue;
        widget->style()->unpolish(widget);
        widget->setAttribute(Qt::WA_WState_Polished, false);
        m_waiting.insert(widget, widget);
    }
    return true;
}

bool ThemeRestyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (m_phase == Phase::polishing) {
        restyleNow(widget);
    } else if (m_phase == Phase::unpolishing && isWaiting(widget) && !mayWait(widget)) {
        // Shown where nothing covers it before the sheet is replaced: styled by the old
        // sheet again until then; the sheet's replacement restyles it with the others.
        m_waiting.remove(widget);
        widget->style()->polish(widget);
        widget->setAttribute(Qt::WA_WState_Polished, true);
        tellStyleChanged(widget);
    }
    return false;
}

void ThemeRestyle::restyleNow(QWidget *widget)
{
    if (isWaiting(widget)) {
        m_waiting.remove(widget);
        widget->style()->polish(widget);
        widget->setAttribute(Qt::WA_WState_Polished, true);
    }
    const auto untold = m_untold.constFind(widget);
    if (untold != m_untold.constEnd() && untold.value() == widget) {
        m_untold.erase(untold);
        tellStyleChanged(widget);
    }
}

namespace {

// Holds back the style change Qt sends every widget while the sheet is replaced from the
// widgets that are not polished (those waiting for the new sheet): each of them hears of
// it once it is polished by the new sheet. A widget still polished is restyled by Qt
// there and then, and hears of it as Qt tells it.
class StyleChangeHold : public QObject
{
public:
    StyleChangeHold() { qApp->installEventFilter(this); }
    ~StyleChangeHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::StyleChange && watched->isWidgetType()
               && !static_cast<QWidget *>(watched)->testAttribute(Qt::WA_WState_Polished);
    }
};

} // namespace

void ThemeRestyle::replaceSheet()
{
    // A widget the old sheet worked for while it was not polished (a size asked for
    // meanwhile) is marked as known to that sheet, which goes now: marked so, the new one
    // would not learn of its end.
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *widget : all) {
        if (!widget->testAttribute(Qt::WA_WState_Polished))
            widget->setAttribute(Qt::WA_StyleSheet, false);
    }
    {
        const StyleChangeHold hold;
        TaverinTheme::replaceStyle(m_target);
    }
    // The widgets held back hear of the style change a slice at a time: first the shown
    // ones of the covered windows, then the hidden rest.
    m_queue.clear();
    QList<QPointer<QWidget>> hidden;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->windowType() == Qt::Desktop || widget->testAttribute(Qt::WA_WState_Polished))
            continue;
        // A cover draws pictures only and goes before the transition ends: no sheet's.
        if (isCover(widget)) {
            m_waiting.remove(widget);
            continue;
        }
        m_untold.insert(widget, widget);
        if (widget->isVisible())
            m_queue.append(widget);
        else
            hidden.append(widget);
    }
    m_shownEnd = m_queue.size();
    m_queue.append(hidden);
    m_next = 0;
    m_told = 0;
    m_polishPass = true;
    m_phase = Phase::polishing;
    emit TaverinTheme::notifier()->changed();
}

bool ThemeRestyle::polishSome(double budgetMs, const QElapsedTimer &clock)
{
    // As Qt does it: every widget polished first, then every widget told of the change
    // (a widget that works out its size from others' is told once they are restyled).
    // Each pass takes the shown widgets first.
    while (m_polishPass) {
        if (m_next >= m_queue.size()) {
            m_polishPass = false;
            m_next = 0;
            break;
        }
        if (elapsed(clock, budgetMs))
            return false;
        QWidget *widget = m_queue.at(m_next++);
        if (widget && isWaiting(widget)) {
            m_waiting.remove(widget);
            widget->style()->polish(widget);
            widget->setAttribute(Qt::WA_WState_Polished, true);
        }
    }
    while (m_next < m_queue.size()) {
        if (elapsed(clock, budgetMs))
            return false;
        if (QWidget *widget = m_queue.at(m_next++))
            restyleNow(widget);
        m_told = m_next;
    }
    m_told = m_queue.size();
    // Widgets unpolished by this restyle and shown in no list (moved to another window
    // meanwhile) are polished too.
    const auto left = std::exchange(m_waiting, {});
    for (const auto &widget : left) {
        if (widget) {
            widget->style()->polish(widget);
            widget->setAttribute(Qt::WA_WState_Polished, true);
            tellStyleChanged(widget);
        }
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
    case Phase::unpolishing:
        if (!unpolishSome(budgetMs, clock))
            return false;
        // Widgets made or shown meanwhile.
        collectToUnpolish();
        if (m_next < m_queue.size())
            return false;
        // Qt's caches of the old sheet (its rules for every widget and state met, some
        // megabytes in a big window) are let go in a turn of their own: let go with the
        // sheet, freeing them made that turn the longest of a toggle.
        if (!m_oldCachesDropped) {
            if (elapsed(clock, budgetMs / 2))
                return false;
            qApp->style()->unpolish(qApp);
            m_oldCachesDropped = true;
            return false;
        }
        // Replacing the sheet takes a turn of its own unless this one has time left.
        if (elapsed(clock, budgetMs / 2))
            return false;
        replaceSheet();
        return false;
    case Phase::polishing:
        if (!polishSome(budgetMs, clock))
            return false;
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

void ThemeRestyle::abandon()
{
    for (const auto &widget : std::as_const(m_waiting)) {
        if (widget)
            widget->setAttribute(Qt::WA_WState_Polished, true);
    }
    m_waiting.clear();
    end();
}

void ThemeRestyle::end()
{
    m_phase = Phase::idle;
    m_queue.clear();
    m_untold.clear();
    m_next = m_shownEnd = m_told = 0;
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
