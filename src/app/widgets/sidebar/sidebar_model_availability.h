#pragma once

#include <QPointer>
#include <QString>

#include "services/studio_services.h"
#include "services/workspace/model_presence.h"

// Whether the side panel may offer a model: its files are on the local disk (a display
// name is tried through its repository id first, then as given). Answers come from the
// presence cache, so drawing a card never walks a folder; refresh() has the cache check
// the disk again, so files that arrived by other means count from then on.
class SidebarModelAvailability
{
public:
    // Over the presence cache of `services`.
    explicit SidebarModelAvailability(const StudioServices &services = StudioServices::current());

    bool _isModelDownloaded(const QString &modelNameOrDownloadId) const;
    void refresh() const;

    ModelPresence *presence() const { return m_presence; }
    // Calls `slot` of `receiver` (while it lives) after every change of the cache, so a
    // download that finished or a model that was deleted shows at once.
    template<typename Receiver>
    void followChanges(Receiver *receiver, void (Receiver::*slot)()) const
    {
        if (!m_presence)
            return;
        QObject::connect(m_presence, &ModelPresence::statusChanged, receiver, slot);
        QObject::connect(m_presence, &ModelPresence::changed, receiver, slot);
    }

private:
    QPointer<ModelPresence> m_presence;
};
