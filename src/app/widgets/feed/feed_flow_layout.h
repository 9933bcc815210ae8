#pragma once

#include <QLayout>
#include <QList>

// A wrapping row for the feed's chips and tags: items flow left to right and start a
// new run when the width is used up; each run is aligned left, centred or right.
class FeedFlowLayout : public QLayout
{
public:
    FeedFlowLayout(Qt::Alignment runAlignment, int spacing, int runSpacing, QWidget *parent = nullptr);
    ~FeedFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    Qt::Alignment m_runAlignment;
    int m_spacing;
    int m_runSpacing;
};
