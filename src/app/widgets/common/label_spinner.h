// A small spinner at the start of a label's text, while the label's owner is busy.
#pragma once

#include "widgets/common/themed_spinner.h"

class QLabel;

// It sits in the label's contents, vertically centred, and the label's text makes room
// for it (an indent) while it turns; stopped, it hides and gives the room back.
class LabelSpinner : public ThemedSpinner
{
    Q_OBJECT
public:
    LabelSpinner(QLabel *label, ColorRole role, int diameter = 10);
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLabel *m_label;
    bool m_spinning = false;
};
