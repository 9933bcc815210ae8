// The widgets a floating notice keeps clear of (a bar, the composer), forgetting each once it is gone.
#pragma once

#include <QList>
#include <QPointer>

class QWidget;

class KeptClear
{
public:
    // Adds a part; false when it is null or there already.
    bool add(QWidget *part);

    // The parts that show in window, in the order they were added.
    QList<QWidget *> shownIn(const QWidget *window);

private:
    QList<QPointer<QWidget>> m_parts;
};
