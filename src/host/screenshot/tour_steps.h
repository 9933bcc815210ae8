// The small steps a screen tour visit is made of: waiting, pressing, typing, finding.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

class GenerationBubble;
class HomeScreen;
class SelectorMenu;
class StandinRun;

namespace ScreenTour {

using Condition = std::function<bool()>;

// Lets the event loop run until `ready` holds, or the limit passes (then false).
// With GCC 12, name the condition before the co_await: a lambda or std::function
// temporary of a co_await expression is destroyed twice (and the QPointer it holds
// with it).
QCoro::Task<bool> until(const Condition &ready, std::chrono::milliseconds limit);

// Presses a link or button of a screen by its object name, as a user can: only when
// it is shown and enabled. An empty text when pressed, otherwise why not.
QString press(QWidget *screen, const QString &objectName);
// Clicks a button as a user can: only when it is shown and enabled.
QString click(QAbstractButton *button, const QString &what);

// Waits until a button of that object name is shown and enabled in the windows shown,
// then clicks it as a user would. An empty text when pressed, otherwise `what` did not
// come to press within the limit.
QCoro::Task<QString> pressWhenShown(QString objectName, QString what, std::chrono::milliseconds limit);

// Types `text` into a field as one burst of keys, as a paste from the keyboard would.
void typeInto(QWidget *field, const QString &text);
void pressKey(QWidget *widget, Qt::Key key);

// The composer's drop-down whose options hold `value` ("Virtual Try-On"), or its model
// menu when `value` is empty.
SelectorMenu *composerMenu(QWidget *composer, const QString &value);
// Clicks the entry of an open composer menu whose option is `value`.
QString chooseEntry(SelectorMenu *menu, const QString &value);

// The built bubble of the feed whose generation has that prompt.
GenerationBubble *bubbleFor(HomeScreen *home, const QString &prompt);

// The local stand-ins for the signed-in screens: made by the first such visit of a
// process (and started by it), stopped when the application goes. Their rentals step
// quickly, so a visit that rents a GPU does not wait long for it.
StandinRun *standins();

// The address of one of the vendor stand-in's own routes ("/standin/reset-cloud").
QString vendorStandinUrl(const QString &route);

// Posts a JSON body to one of the stand-ins' own routes; true on a 2xx answer.
QCoro::Task<bool> postToStandin(QString url, QByteArray body);

// The first visible widget of that object name (and type) in the windows shown: the
// main window, its dialogs and pop-ups.
template<typename T = QWidget>
T *shownNamed(const QString &objectName)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto *self = qobject_cast<T *>(top); self && top->objectName() == objectName)
            return self;
        for (T *widget : top->findChildren<T *>(objectName)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

} // namespace ScreenTour
