// One card of the personal library grid: preview, state badge, model, date, prompt and actions.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "features/cloud_mode/data/models/saved_generation.h"

class ClampedText;
class QLabel;
class QPushButton;
class LibraryMediaPreview;

class LibraryCard : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const SavedGeneration &)> onCopyLink;
        std::function<void(const SavedGeneration &)> onUnpublish;
        std::function<void(const SavedGeneration &)> onPublish;
        std::function<void(const SavedGeneration &)> onDelete;
    };

    LibraryCard(Actions actions, QWidget *parent = nullptr);

    // Shows a record (updated in place).
    void setGeneration(const SavedGeneration &generation);
    // A request of this card runs: its actions are disabled until it ends.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    const SavedGeneration &generation() const { return m_generation; }

    // "Public", "In Review", "Rejected" or "Private".
    static QString badgeLabel(const SavedGeneration &generation);
    // Month/day/year without leading zeros, of the date as the service wrote it.
    static QString dateText(const QDateTime &createdAt);

private:
    void loadPicture();

    void applyEnabled();

    Actions m_actions;
    SavedGeneration m_generation;
    bool m_busy = false;
    LibraryMediaPreview *m_preview = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_model = nullptr;
    QLabel *m_date = nullptr;
    ClampedText *m_prompt = nullptr;
    QPushButton *m_link = nullptr;
    QPushButton *m_unpublish = nullptr;
    QPushButton *m_publish = nullptr;
    QPushButton *m_delete = nullptr;
};
