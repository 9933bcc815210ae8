// Gives the keyboard focus back to the control that opened a window when the window closes.
#pragma once

class QWidget;

namespace FocusReturn {

// When `opened` hides, `opener` gets the keyboard focus back if it still shows, its window
// activated first: with no window manager nothing else gives the window beneath the
// activation back, and the focus would be nowhere. A later call for the same window
// replaces the opener.
void onClose(QWidget *opened, QWidget *opener);

} // namespace FocusReturn
