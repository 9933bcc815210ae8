// A small spinner at the start of a label's text, while the label's owner is busy.
#include "widgets/common/label_spinner.h"

#include <QEvent>
#include <QLabel>

namespace {
constexpr int kGap = 5;
}

LabelSpinner::LabelSpinner(QLabel *label, ColorRole role, int diameter) : ThemedSpinner(diameter, label), m_label(label)
{
    setColorRole(role);
    // Clicks on the spinner reach the label under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    label->installEventFilter(this);
}

void LabelSpinner::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    // An indent of -1 is QLabel's default: Qt works the indent out itself again.
    m_label->setIndent(spinning ? width() + kGap : -1);
    setVisible(spinning);
    place();
}

bool LabelSpinner::eventFilter(QObject *watched, QEvent *event)
{
    // A style change can alter the label's contents rectangle without a resize, so both events
    // place the spinner again.
    if (watched == m_label && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange))
        place();
    return ThemedSpinner::eventFilter(watched, event);
}

void LabelSpinner::place()
{
    const QRect inside = m_label->contentsRect();
    // In contents 20 high, a spinner 10 high sits (20 - 10) / 2 = 5 below their top.
    move(inside.left(), inside.top() + (inside.height() - height()) / 2);
}
