#pragma once

#include <QList>
#include <QString>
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

// The side panel's page for image mode: the image models, the template categories and the image templates.
class ImageModePanel : public QWidget
{
    Q_OBJECT
public:
    ImageModePanel(std::function<void()> onCreateNewImageProject,
                   std::function<void(QString)> onImageModelSelected,
                   std::function<void(ImageTemplate)> onImageTemplateSelected,
                   QWidget *parent = nullptr);
    ~ImageModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh();

    std::function<void()> onCreateNewImageProject;
    std::function<void(QString)> onImageModelSelected;
    std::function<void(ImageTemplate)> onImageTemplateSelected;

    // The five image models, in order.
    static const QList<SidebarModelCardRecord> &imageModelCards();

    const QString &selectedImageModel() const { return _selectedImageModel; }
    const std::optional<QString> &selectedImageTemplateId() const { return _selectedImageTemplateId; }
    const QString &selectedImageCategory() const { return _selectedImageCategory; }
    const QList<SidebarModelCard *> &modelCards() const { return m_modelCards; }
    const QList<SidebarTemplateCard *> &templateCards() const { return m_templateCards; }
    // The cards the selected category shows, in catalogue order.
    QList<SidebarTemplateCard *> shownTemplateCards() const;
    CategoryChipRow *categoryChips() const { return m_chips; }
    QPushButton *newProjectButton() const { return m_newProject; }

    bool _isModelDownloaded(const QString &name) const { return m_availability._isModelDownloaded(name); }

private:
    void build();
    // The cards' lock and highlight from the state fields, in place.
    void updateCards();
    void tapModel(int index);
    void tapTemplate(const ImageTemplate &template_);
    void selectCategory(const QString &label);

    SidebarModelAvailability m_availability;
    QString _selectedImageModel = QStringLiteral("FLUX.1 Kontext [dev]");
    std::optional<QString> _selectedImageTemplateId;
    QString _selectedImageCategory = QStringLiteral("All");

    QList<SidebarModelCard *> m_modelCards;
    QList<SidebarTemplateCard *> m_templateCards;
    CategoryChipRow *m_chips = nullptr;
    QPushButton *m_newProject = nullptr;
};
