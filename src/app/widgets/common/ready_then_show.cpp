// Readies a part in turns of the slicer's now lane, then shows it.
#include "widgets/common/ready_then_show.h"

#include <QDeadlineTimer>

ReadyThenShow::ReadyThenShow(QObject *owner) : QObject(owner) {}

void ReadyThenShow::start(TurnSlicer::Piece readying, std::function<void()> show)
{
    cancel();
    TurnSlicer *slicer = TurnSlicer::instance();
    if (!slicer) {
        while (!readying(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
        show();
        return;
    }
    m_underWay = true;
    slicer->add(TurnSlicer::Lane::now, this,
                [this, readying = std::move(readying), show = std::move(show),
                 readied = false](const QDeadlineTimer &deadline) mutable {
                    if (!readied) {
                        if (!readying(deadline))
                            return false;
                        readied = true;
                        if (showsInATurnOfItsOwn)
                            return false;
                    }
                    m_underWay = false;
                    // The show may start another readying: it is called last, from a copy.
                    const std::function<void()> shown = show;
                    shown();
                    return true;
                });
}

void ReadyThenShow::cancel()
{
    if (!m_underWay)
        return;
    m_underWay = false;
    if (TurnSlicer *slicer = TurnSlicer::instance())
        slicer->drop(this);
}
