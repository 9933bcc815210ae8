// Runs work once, just after the application first paints a window.
#pragma once

#include <chrono>
#include <functional>

// Part of the start-up library that Halvex's own program links (Qt alone): the program
// uses it before the studio's library is loaded.
namespace FirstFrame {

// Runs `work` once, on the event loop, just after the first paint of any widget from
// now on (the frame is on the screen by then), or after `fallback` when nothing paints
// before.
void after(std::function<void()> work, std::chrono::milliseconds fallback);

} // namespace FirstFrame
