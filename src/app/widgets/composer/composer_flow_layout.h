#pragma once

#include <QLayout>
#include <QList>

// A layout that places its items left to right and wraps them onto further lines when
// the width runs out (the composer's pill rows). Hidden items take no room.
class ComposerFlowLayout : public QLayout
{
public:
    explicit ComposerFlowLayout(QWidget *parent = nullptr, int spacing = 6);
    ~ComposerFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};
