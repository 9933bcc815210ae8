#pragma once

#include <QPushButton>

class AnimatedValue;

// A tab button of the settings dialog's rail: a glyph and a label, drawn in the accent
// red on a light red ground while selected; the change of ground and colour takes
// highlightMs.
class SettingsTabButton : public QPushButton
{
    Q_OBJECT
public:
    SettingsTabButton(const QString &glyph, const QString &label, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The highlight's share, 0 (plain) to 1 (selected).
    AnimatedValue *highlight() const { return m_highlight; }
    static constexpr int highlightMs = 200;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    bool m_selected = false;
    AnimatedValue *m_highlight;
};
