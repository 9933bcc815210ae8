// The widgets a floating notice keeps clear of.
#include "widgets/common/kept_clear.h"

#include <QWidget>

// The null check comes first, so no null entry is stored here; nulls appear only when a stored
// part is destroyed.
bool KeptClear::add(QWidget *part)
{
    if (!part || m_parts.contains(part))
        return false;
    m_parts.append(part);
    return true;
}

QList<QWidget *> KeptClear::shownIn(const QWidget *window)
{
    // Destroyed parts have become null pointers; they go first, as the loop calls each part
    // unchecked.
    m_parts.removeAll(nullptr);
    QList<QWidget *> shown;
    for (QWidget *part : std::as_const(m_parts)) {
        if (part->window() == window && part->isVisibleTo(window))
            shown.append(part);
    }
    return shown;
}
