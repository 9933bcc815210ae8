// The reused row widgets of a project list: each slot follows its project to its new place.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "models/project_item.h"

// Points every slot of `pool` (a struct with `project`, an index into `projects`) at the new place of
// the project it shows, by `slotOf` (project id → slot); -1 where the project left the list.
// The walk ends once every shown project is found: a few slots, however long the list.
template<typename Slot>
void followProjects(QList<Slot> &pool, const QHash<QString, int> &slotOf, const QList<ProjectItem> &projects)
{
    for (Slot &slot : pool)
        slot.project = -1;
    qsizetype unfound = slotOf.size();
    for (int i = 0; i < projects.size() && unfound > 0; ++i) {
        const auto found = slotOf.constFind(projects[i].id);
        if (found != slotOf.cend() && pool[*found].project < 0) {
            pool[*found].project = i;
            --unfound;
        }
    }
}
