// Where the program's visible widgets are on the screen, for a driver that presses them with
// xdotool: one line each (object name, class, text, centre x y, width, height); a scroll
// bar's text is its value, its maximum and its view's name.
#pragma once

class QString;

namespace WidgetMap {

// Writes the map to `path` whole (a reader never sees half of it).
void write(const QString &path);

} // namespace WidgetMap
