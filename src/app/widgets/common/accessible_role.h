// What a view is for assistive technology where Qt's own interface says otherwise.
#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// Qt reads a widget by its class: a checkable tool button is a check box, a push button in
// a menu a push button, a clickable picture a filler. A view that is something else says
// so here, before the widget first shows. Its name and description stay the widget's own.
// - A button keeps its press action; read as a page tab its checked state is the tab's
//   selected state (the tab is never "checked"), and a change of it is announced; read as
//   a menu item a checkable entry is a checked one.
// - Any other widget given `press` offers it as its press action (a picture that opens).
namespace AccessibleRole {

void set(QWidget *widget, QAccessible::Role role, std::function<void()> press = {});

} // namespace AccessibleRole
