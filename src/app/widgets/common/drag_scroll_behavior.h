#pragma once

#include <QObject>

// Lets every scroll view of the application be dragged with the mouse as well as
// with touch, trackpad and stylus (touch and stylus reach Qt as mouse drags, the
// trackpad as wheel events). Text editors keep their mouse for selecting text.
class DragScrollBehavior : public QObject
{
    Q_OBJECT
public:
    // Installs the behaviour once for the application.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
