// A side-panel mode page built at once or part by part.
#include "widgets/sidebar/mode_page.h"

bool ModePage::buildMore(const QDeadlineTimer &deadline)
{
    while (!m_parts.empty()) {
        // The part leaves the queue first: building it may ask whether the page is complete.
        const std::function<void()> part = std::move(m_parts.front());
        m_parts.pop_front();
        part();
        if (deadline.hasExpired())
            break;
    }
    return m_parts.empty();
}

void ModePage::finishConstruction(Build build)
{
    if (build == Build::now)
        buildMore();
}
