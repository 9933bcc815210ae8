// The studio's main window: the app's view as its content, in the interface file's frame.
#include "host/main_window.h"

MainWindow::MainWindow(const QRect &contentRect, Qt::WindowFlags styleMask, QWidget *parent)
    : InterfaceWindow(contentRect, styleMask, parent)
{
}

void MainWindow::awakeFromNib()
{
    if (m_makeView && !m_view) {
        // The plug-ins are registered before the view shows: on a window already on the
        // screen, the view taken as its content shows on the loop's next pass, and its
        // first showing starts the app.
        QWidget *view = m_makeView();
        const QRect frame = geometry();
        setCentralWidget(view); // may resize the window to the view
        m_view = view;
        setGeometry(frame);
        update();
    }
    InterfaceWindow::awakeFromNib();
}
