// Draws the studio's text fonts once, ahead of the screens that use them.
#pragma once

#include "widgets/common/idle_work.h"

// The first text drawn in a font loads and measures it (its file, its glyphs), a few
// milliseconds of the event that draws it. A screen that waits for the user (the sign-in
// screen) queues this piece in its idle turns, so the workspace it leads to meets every
// text role's font, and the icon font, already loaded.
namespace FontWarmUp {

// Draws a sample in each text role's font and the icon font into a scratch picture, as
// many as fit before the deadline a call; done at once when it has run to the end before
// in this process.
IdleWork::Piece piece();

// Whether it has run to the end in this process.
bool isDone();

} // namespace FontWarmUp
