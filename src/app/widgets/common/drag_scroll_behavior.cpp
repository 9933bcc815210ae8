#include "widgets/common/drag_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextEdit>

namespace {

bool wantsDragScrolling(QAbstractScrollArea *area)
{
    if (qobject_cast<QTextEdit *>(area) || qobject_cast<QPlainTextEdit *>(area))
        return false;
    // The list of an open combo box is a popup; dragging there picks an entry.
    for (QObject *o = area->parent(); o; o = o->parent()) {
        if (qobject_cast<QComboBox *>(o))
            return false;
    }
    return !area->window()->windowFlags().testFlag(Qt::Popup);
}

} // namespace

void DragScrollBehavior::install()
{
    static DragScrollBehavior *behavior = nullptr;
    if (behavior || !qApp)
        return;
    behavior = new DragScrollBehavior(qApp);
    qApp->installEventFilter(behavior);
}

bool DragScrollBehavior::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(watched);
            area && area->viewport() && wantsDragScrolling(area) && !QScroller::hasScroller(area->viewport())) {
            QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
            // Presses go through at once, so a click on a list entry is not delayed.
            QScroller *scroller = QScroller::scroller(area->viewport());
            QScrollerProperties properties = scroller->scrollerProperties();
            properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
            scroller->setScrollerProperties(properties);
        }
    }
    return QObject::eventFilter(watched, event);
}
