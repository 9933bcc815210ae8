#include <QApplication>
#include <QMainWindow>

#include "app_entry.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(AppEntry::createRootView(&window));
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
