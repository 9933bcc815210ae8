// Runs work once, just after the application first paints a window.
#include "widgets/common/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace {

// Watches every event of the application until the first paint, then runs its work
// on the next pass of the loop and goes.
class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(std::function<void()> work, std::chrono::milliseconds fallback) : m_work(std::move(work))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(fallback, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (m_ran)
            return;
        m_ran = true;
        qApp->removeEventFilter(this);
        deleteLater();
        if (m_work)
            m_work();
    }

    std::function<void()> m_work;
    bool m_painted = false;
    bool m_ran = false;
};

} // namespace

namespace FirstFrame {

void after(std::function<void()> work, std::chrono::milliseconds fallback)
{
    new FirstFrameWatch(std::move(work), fallback);
}

} // namespace FirstFrame
