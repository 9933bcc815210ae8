#pragma once

#include "widgets/common/circular_progress_indicator.h"

// A turning spinner in the theme's colours: a faint track ring under the accent arc (or
// under an arc of another role, then a faint ring of that colour), read from the theme
// when it paints. It turns only while shown and is named
// for screen readers ("Loading" unless told otherwise).
class ThemedSpinner : public CircularProgressIndicator
{
    Q_OBJECT
public:
    explicit ThemedSpinner(int diameter = 24, QWidget *parent = nullptr);
    explicit ThemedSpinner(QWidget *parent) : ThemedSpinner(24, parent) {}

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
};
