#pragma once

#include <QPushButton>

class AnimatedValue;

// One media filter chip of the personal library. It paints itself: selected, raised on the
// card colour with an accent outline and its label bold in the text colour; otherwise no
// fill (the chip colour while hovered), the card outline and a muted label. A change of
// selection moves between the two over changeMs.
class LibraryFilterChip : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int changeMs = 180;

    explicit LibraryFilterChip(const QString &label, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // 0 not selected, 1 selected.
    AnimatedValue *highlight() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    AnimatedValue *m_highlight = nullptr;
};
