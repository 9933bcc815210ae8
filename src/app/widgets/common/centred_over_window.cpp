// Places a dialog over the middle of the window it belongs to.
#include "widgets/common/centred_over_window.h"

#include <QPoint>
#include <QWidget>

void centreOverWindow(QWidget *dialog, const QWidget *over)
{
    const QWidget *host = over ? over->window() : nullptr;
    if (!dialog || !host || host == dialog)
        return;
    if (!dialog->isVisible())
        dialog->adjustSize();
    const QSize size = dialog->size();
    dialog->move(host->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}
