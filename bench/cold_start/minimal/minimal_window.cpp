// The reference of the cold-start benchmark: the least a Qt Widgets program does to put
// a window on the screen (an application, one empty widget of the studio's size, shown).
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
