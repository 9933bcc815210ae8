// A part chosen before it is ready: readied in turns of the slicer's now lane while what showed before stays, then shown whole.
#pragma once

#include <QObject>

#include <functional>

#include "loop/turn_slicer.h"

// One readying at a time for its owner (a screen, the side panel): start() hands the
// slicer's now lane a piece that readies the part (made hidden, polished, laid out,
// painted off screen), a bounded amount a turn, then calls `show` in the turn the piece is
// done. Meanwhile the owner keeps showing what it showed; a start() meanwhile, or
// cancel(), drops the readying under way (its show never comes), and so does the owner's
// end. Without a slicer (a program that runs none) both happen at once.
class ReadyThenShow : public QObject
{
    Q_OBJECT
public:
    explicit ReadyThenShow(QObject *owner);

    void start(TurnSlicer::Piece readying, std::function<void()> show);
    void cancel();
    // A readying is under way: its show has not come yet.
    bool isUnderWay() const { return m_underWay; }

    // The show comes in the turn after the readying is done, and that turn does nothing
    // else: a show that repaints a whole window does not add to the last piece's work.
    bool showsInATurnOfItsOwn = false;

private:
    bool m_underWay = false;
};
