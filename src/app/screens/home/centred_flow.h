#pragma once

#include <QList>
#include <QWidget>

// Children in centred rows that wrap when the width runs out (the badges of the
// enhancer welcome card).
class CentredFlow : public QWidget
{
public:
    explicit CentredFlow(QWidget *parent);

    void add(QWidget *child);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kGap = 8;

    // The height the rows take at `width`; `place` also moves the children there.
    int arrange(int width, bool place) const;

    QList<QWidget *> m_items;
};
