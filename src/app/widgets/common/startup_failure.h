// A start-up step that failed, told in a message window that ends the process once closed.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Part of the start-up library that Halvex's own program links (Qt alone).
namespace StartupFailure {

// Hides `window` (when given) so that only the message is left on screen, and shows `text`
// with `detail` under it in a message window titled `title`, in Qt's own look (no theme
// applies yet). Closing it ends the process with 1 through `exit`, or QCoreApplication::exit
// when that is unset: not the 0 that closing the last window would give.
void show(QWidget *window, const QString &title, const QString &text, const QString &detail,
          const std::function<void(int)> &exit = {});

} // namespace StartupFailure
