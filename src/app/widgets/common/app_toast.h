#pragma once

#include <QString>

class QWidget;

enum class AppToastType { error, success, info };

// One short notice card in the top-right corner of the window (below its bars), above the
// screens and dialogs open there. At most one is shown: a new one replaces the old at once. It
// closes by itself after displayDurationMs() or by its close button.
class AppToast
{
public:
    // `context` is any widget of the window to show it in; a null title means the
    // type's own ("Error", "Success", "Information").
    static void show(QWidget *context, const QString &message, AppToastType type, const QString &title = QString());
    static void showError(QWidget *context, const QString &message, const QString &title = QString());
    static void showSuccess(QWidget *context, const QString &message, const QString &title = QString());
    static void showInfo(QWidget *context, const QString &message, const QString &title = QString());

    // Stops the timer and removes the visible card at once; nothing when none is shown.
    static void dismiss();

    // 10 s by default.
    static int displayDurationMs();
    static void setDisplayDurationMs(int milliseconds);

    // Cards in `part`'s window show below it while it is shown and lies under their
    // corner (a bar whose controls stay in reach), until it is destroyed.
    static void keepClear(QWidget *part);

    // The visible card's window, or null; its timer's remaining time (-1 when idle).
    static QWidget *current();
    static int remainingTimeMs();

    AppToast() = delete;
};
