// The window's stack of full-window pages, on which a view pushes a page with its own back control.
#pragma once

#include <QStackedWidget>

// The root view's home lies at the bottom; a pushed page covers the whole window until it
// is popped (a page may also take itself off with QStackedWidget::removeWidget), and the
// page below shows again.
class WindowPageStack : public QStackedWidget
{
    Q_OBJECT
public:
    explicit WindowPageStack(QWidget *parent = nullptr);

    // The stack that holds `widget`, or none.
    static WindowPageStack *of(const QWidget *widget);

    // Puts `page` on top and shows it; the stack owns it.
    void push(QWidget *page);
    // Takes the top page away (never the bottom one) and deletes it later.
    void pop();
};
