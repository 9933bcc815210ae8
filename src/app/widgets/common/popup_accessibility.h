// Makes the studio's pop-ups reachable for assistive technology.
#pragma once

// Qt leaves pop-up windows (menus, selector lists) out of the application's children, so
// a screen reader that walks the tree from the application never meets them. The
// application's accessible interface installed here lists every shown pop-up after the
// windows; each pop-up already names the application as its parent. Part of the start-up
// library that Halvex's own program links (Qt alone), which installs it before its window
// shows and before the studio's library is loaded.
namespace PopupAccessibility {

// Idempotent. Takes effect if called before anything asks for the application's
// interface: at start-up, before the first window shows.
void install();

} // namespace PopupAccessibility
