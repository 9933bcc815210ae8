#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/image_template.h"
#include "models/video_template.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_model_availability.h"

class CategoryChipRow;
class QPushButton;
class SidebarModelCard;
class SidebarTemplateCard;

// The side panel's page for video mode: the five video models, the template categories and the video templates with their silent previews.
class VideoModePanel : public QWidget
{
    Q_OBJECT
public:
    VideoModePanel(std::function<void()> onCreateNewVideoProject,
                   std::function<void(QString)> onVideoModelSelected,
                   std::function<void(VideoTemplate)> onVideoTemplateSelected,
                   QWidget *parent = nullptr);
    ~VideoModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh();

    std::function<void()> onCreateNewVideoProject;
    std::function<void(QString)> onVideoModelSelected;
    std::function<void(VideoTemplate)> onVideoTemplateSelected;

    // The five video models, in order.
    static const QList<SidebarModelCardRecord> &videoModelCards();
    // This page's seven chip labels, "All" first (not the gallery's list).
    static const QStringList &sidebarVideoCategories();

    const QString &selectedVideoModel() const { return _selectedVideoModel; }
    const std::optional<QString> &selectedVideoTemplateId() const { return _selectedVideoTemplateId; }
    const QString &selectedVideoCategory() const { return _selectedVideoCategory; }
    const QList<SidebarModelCard *> &modelCards() const { return m_modelCards; }
    const QList<SidebarTemplateCard *> &templateCards() const { return m_templateCards; }
    QList<SidebarTemplateCard *> shownTemplateCards() const;
    CategoryChipRow *categoryChips() const { return m_chips; }
    QPushButton *newProjectButton() const { return m_newProject; }

    bool _isModelDownloaded(const QString &name) const { return m_availability._isModelDownloaded(name); }

private:
    void build();
    void updateCards();
    void tapModel(int index);
    void tapTemplate(const VideoTemplate &template_);
    void selectCategory(const QString &label);

    SidebarModelAvailability m_availability;
    QString _selectedVideoModel = QStringLiteral("Wan 2.1 T2V 1.3B");
    std::optional<QString> _selectedVideoTemplateId;
    QString _selectedVideoCategory = QStringLiteral("All");

    QList<SidebarModelCard *> m_modelCards;
    QList<SidebarTemplateCard *> m_templateCards;
    CategoryChipRow *m_chips = nullptr;
    QPushButton *m_newProject = nullptr;
};
