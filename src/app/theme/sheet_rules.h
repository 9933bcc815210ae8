#pragma once

#include <optional>

class QWidget;

// What the application style sheet says of one widget, read from the sheet's own rules
// (type, object name and property selectors, with their ancestors) as the style matches
// them: whether it styles the widget's keyboard focus, and the corners it gives it.
namespace SheetRules {

// Whether a rule of the sheet draws `widget` differently while it has the focus (a
// `:focus` rule that matches it and asks for no other state).
bool stylesFocus(const QWidget *widget);

// The corner radius in pixels that the sheet's most specific matching rule without a
// state gives `widget`; none where no rule rounds it.
std::optional<int> radius(const QWidget *widget);

// Whether a matching rule without a state gives `widget` a fill or a border of its own:
// a bare text link has neither.
bool frames(const QWidget *widget);

} // namespace SheetRules
