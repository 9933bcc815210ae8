// Children in centred rows that wrap when the width runs out.
#include "screens/home/centred_flow.h"

#include <algorithm>

// The height follows from the width, since a narrower widget wraps into more rows. The policy says
// so to parent layouts.
CentredFlow::CentredFlow(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The flow becomes the child's parent and so its owner.
void CentredFlow::add(QWidget *child)
{
    child->setParent(this);
    m_items.append(child);
    updateGeometry();
}

// The hint is a single row: children 100 and 50 wide give 100 + 8 + 50 = 158. Without children it
// is 0 by 0.
QSize CentredFlow::sizeHint() const
{
    int width = 0;
    for (QWidget *item : m_items)
        width += item->sizeHint().width() + kGap;
    return {std::max(0, width - kGap), arrange(std::max(1, width), false)};
}

// Never narrower than the widest child, with the height that wrapping at that width takes.
QSize CentredFlow::minimumSizeHint() const
{
    int width = 0;
    for (QWidget *item : m_items)
        width = std::max(width, item->sizeHint().width());
    return {width, arrange(std::max(1, width), false)};
}

void CentredFlow::resizeEvent(QResizeEvent *)
{
    // The rows it needs at this width (a centring parent layout may not ask for it).
    const int needed = arrange(width(), true);
    // Set only on a change, to spare the parent another layout pass.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

// At width 200, children 100, 80 and 60 wide make two rows: 100 + 8 + 80 = 188 fits, 256 does not.
// The first row starts at x = 6.
int CentredFlow::arrange(int width, bool place) const
{
    int y = 0;
    int index = 0;
    while (index < m_items.size()) {
        // One row: as many as fit.
        int rowWidth = 0;
        int rowHeight = 0;
        int end = index;
        while (end < m_items.size()) {
            const QSize hint = m_items.at(end)->sizeHint();
            const int next = rowWidth + (end > index ? kGap : 0) + hint.width();
            // A row's first child is taken even when too wide; otherwise `end` would stay at
            // `index` and the outer loop would never finish.
            if (end > index && next > width)
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, hint.height());
            ++end;
        }
        if (place) {
            int x = std::max(0, (width - rowWidth) / 2);
            for (int i = index; i < end; ++i) {
                QWidget *item = m_items.at(i);
                const QSize hint = item->sizeHint();
                item->setGeometry(x, y + (rowHeight - hint.height()) / 2, std::min(hint.width(), width), hint.height());
                x += hint.width() + kGap;
            }
        }
        y += rowHeight + kGap;
        index = end;
    }
    // Takes off the gap after the last row; without children, -8 becomes 0.
    return std::max(0, y - kGap);
}
