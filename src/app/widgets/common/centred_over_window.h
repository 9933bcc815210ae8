// Places a dialog over the middle of the window it belongs to.
#pragma once

class QWidget;

// Moves `dialog` (a window of its own) so that its centre is the centre of the window
// holding `over`, at the size its layout asks for; nothing without such a window. The
// platform is not left to place it: without a window manager it goes to the screen's
// corner. Call it once the dialog's content is in place, before or after showing it.
void centreOverWindow(QWidget *dialog, const QWidget *over);
