// The window's stack of full-window pages.
#include "screens/root/window_page_stack.h"

WindowPageStack::WindowPageStack(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("WindowPageStack"));
    // Whatever leaves the stack, the page on top shows.
    connect(this, &QStackedWidget::widgetRemoved, this, [this] {
        if (count() > 0)
            setCurrentIndex(count() - 1);
    });
}

WindowPageStack *WindowPageStack::of(const QWidget *widget)
{
    // Starts at the parent, so a stack passed in finds the one around it, not itself; null gives
    // null.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<WindowPageStack *>(w))
            return stack;
    }
    return nullptr;
}

void WindowPageStack::push(QWidget *page)
{
    addWidget(page);
    // Needed because addWidget() makes only the first page current.
    setCurrentWidget(page);
}

void WindowPageStack::pop()
{
    if (count() < 2)
        return;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    // Deferred, so a page's own back button can call pop() and still return from its click
    // handler.
    top->deleteLater();
}
