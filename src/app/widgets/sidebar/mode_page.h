#pragma once

#include <QDeadlineTimer>
#include <QWidget>

#include <deque>
#include <functional>

// A mode page of the side panel (voice, video, image, enhance), built at once or in
// parts: the side panel builds its pages ahead of need that way, one part per idle turn
// of the event loop, and completes a page at once when its tab opens first.
class ModePage : public QWidget
{
    Q_OBJECT
public:
    enum class Build { now, inParts };

    // A workspace change: the lock state of every model card is checked again, in place.
    virtual void refresh() = 0;

    // Adds the parts not built yet, in order: all of them, or (given a deadline) one and
    // then more until the deadline passes. True when the page is complete.
    bool buildMore(const QDeadlineTimer &deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool isBuilt() const { return m_parts.empty(); }

protected:
    explicit ModePage(QWidget *parent) : QWidget(parent) {}

    // Queues the next part of the page; the subclass's constructor queues all of them
    // and ends with finishConstruction.
    void addPart(std::function<void()> part) { m_parts.push_back(std::move(part)); }
    // Builds the whole page now unless it is made in parts.
    void finishConstruction(Build build);

private:
    std::deque<std::function<void()>> m_parts;
};
