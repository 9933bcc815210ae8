// The feed's wrapping row of chips and tags.
#include "widgets/feed/feed_flow_layout.h"

#include <QWidget>

#include <algorithm>

// Places items left to right and wraps them into runs, each aligned as a whole. arrange() does
// both the measuring for heightForWidth() and the placing for setGeometry(), so the height
// promised for a width matches the layout made at that width. Items that report themselves empty
// take no room or spacing. The layout owns its items and keeps no computed sizes between calls.
FeedFlowLayout::FeedFlowLayout(Qt::Alignment runAlignment, int spacing, int runSpacing, QWidget *parent)
    : QLayout(parent), m_runAlignment(runAlignment), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FeedFlowLayout::~FeedFlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Deleting a layout item
    // leaves its widget alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FeedFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FeedFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FeedFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// Wrapping can give every item its own run, so the widest and tallest single minimum is enough.
QSize FeedFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Describes one unwrapped line; spacing is added from the second visible item on.
QSize FeedFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (visible++ ? m_spacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FeedFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FeedFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // At least 1, so a zero or negative width still gives usable bounds.
    const int available = std::max(1, area.width());
    int y = area.y();
    int total = 0;
    qsizetype index = 0;
    while (index < m_items.size()) {
        // Gather one run.
        QList<QLayoutItem *> run;
        int runWidth = 0;
        int runHeight = 0;
        for (; index < m_items.size(); ++index) {
            QLayoutItem *item = m_items[index];
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint().boundedTo(QSize(available, QWIDGETSIZE_MAX));
            const int width = runWidth + (run.isEmpty() ? 0 : m_spacing) + hint.width();
            // Breaking leaves index on this item, so it opens the next run. The first item is
            // always taken, which guarantees progress. With 100 px, spacing 6 and widths 40, 50
            // and 30, the sums are 40, 96 and 132, so the third item wraps.
            if (!run.isEmpty() && width > available)
                break;
            run.append(item);
            runWidth = width;
            runHeight = std::max(runHeight, hint.height());
        }
        // Only empty items were left, so there is no further run to count.
        if (run.isEmpty())
            break;
        if (apply) {
            int x = area.x();
            if (m_runAlignment & Qt::AlignRight)
                x += available - runWidth;
            else if (m_runAlignment & Qt::AlignHCenter)
                x += (available - runWidth) / 2;
            for (QLayoutItem *item : run) {
                // Must be bounded as in the gathering loop, or the items would not add up to
                // runWidth.
                const QSize hint = item->sizeHint().boundedTo(QSize(available, QWIDGETSIZE_MAX));
                item->setGeometry(QRect(QPoint(x, y + (runHeight - hint.height()) / 2), hint));
                x += hint.width() + m_spacing;
            }
        }
        // Kept apart from y, which already includes a gap after the last run: two 20 px runs with
        // a gap of 4 total 44, while y advances 48.
        total += (total ? m_runSpacing : 0) + runHeight;
        y += runHeight + m_runSpacing;
    }
    const QMargins m = contentsMargins();
    return total + m.top() + m.bottom();
}
