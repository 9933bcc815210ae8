// Which picture of a window is being drawn a band at a time, for views that draw from what
// lies beneath them.
#pragma once

#include <QtGlobal>

class QWidget;

// A picture of a window drawn a band at a time over several turns of the loop (a theme
// change's new picture under its cover) is one picture: a view that draws from what lies
// beneath it (the composer's frosted panel) looks beneath once for it, and draws every
// band from that look. Outside such a picture, each drawing of the window is a picture of
// its own.
namespace WindowPicture {

// A new picture of `window` begins: it lasts until end() (or the next begin()).
void begin(QWidget *window);
void end(QWidget *window);
// The picture of `window` being drawn: a number that differs from picture to picture; 0
// when none is.
quint64 current(const QWidget *window);

} // namespace WindowPicture
