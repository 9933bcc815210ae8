// The focus that goes back to a window's opener when the window closes.
#include "widgets/common/focus_return.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace FocusReturn {
namespace {

const char *const kName = "focusReturn";

// Owned by the opened window as its child, so the watcher goes when the window does.
class Returner : public QObject
{
public:
    Returner(QWidget *opened, QWidget *opener) : QObject(opened), m_opener(opener)
    {
        setObjectName(QString::fromLatin1(kName));
        opened->installEventFilter(this);
    }

    void setOpener(QWidget *opener) { m_opener = opener; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == parent() && m_opener && m_opener->isVisible()) {
            QWidget *window = m_opener->window();
            // Activation comes first because focus set in an inactive window takes effect only
            // once that window becomes active.
            if (!window->isActiveWindow())
                window->activateWindow();
            m_opener->setFocus(Qt::OtherFocusReason);
        }
        // The hide event is only observed, so the window still handles it itself.
        return false;
    }

private:
    // Turns null if the opener is destroyed first; hiding the window then moves no focus.
    QPointer<QWidget> m_opener;
};

} // namespace

void onClose(QWidget *opened, QWidget *opener)
{
    if (!opened || !opener)
        return;
    // Reusing the watcher found by name keeps a second filter from also sending focus to the
    // earlier opener.
    if (auto *returner = opened->findChild<Returner *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly)) {
        returner->setOpener(opener);
        return;
    }
    new Returner(opened, opener);
}

} // namespace FocusReturn
