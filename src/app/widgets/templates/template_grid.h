#pragma once

#include <QHash>
#include <QList>
#include <QScrollArea>

#include <functional>

#include "widgets/common/idle_work.h"

// The scrolling grid of a template gallery: equal cards in rows, the number of columns
// chosen by the available width, and only the cards in view built; a card that leaves
// the view is released. While hidden it builds them as laying it out asks, or when it shows.
class TemplateGrid : public QScrollArea, public MadeAsLaidOut
{
    Q_OBJECT
public:
    static constexpr int gap = 18;
    static constexpr int insetSide = 24;
    static constexpr int insetTop = 20;
    static constexpr int insetBottom = 140;

    using ColumnRule = std::function<int(int width)>;
    using CardFactory = std::function<QWidget *(int index, QWidget *parent)>;

    TemplateGrid(int cardHeight, ColumnRule columns, QWidget *parent = nullptr);

    // Drops every built card and shows `count` cards made by `factory` as they come into view.
    void setCards(int count, CardFactory factory);
    int count() const { return m_count; }
    int columns() const;
    // The indices of the cards built now, in order.
    QList<int> builtIndices() const;
    QWidget *builtCard(int index) const { return m_built.value(index); }

    bool makeMissingParts(const QDeadlineTimer &deadline) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Places the cards in view and releases the others; builds those missing while the
    // deadline allows (one at least with `oneAnyway`).
    void relayout(const QDeadlineTimer &deadline, bool oneAnyway = false);
    // All of them while the grid shows, none while it is hidden.
    QDeadlineTimer whileShown() const;

    int m_cardHeight;
    ColumnRule m_columns;
    CardFactory m_factory;
    int m_count = 0;
    QWidget *m_content = nullptr;
    QHash<int, QWidget *> m_built;
    bool m_missing = false; // cards in view are not built yet
};
