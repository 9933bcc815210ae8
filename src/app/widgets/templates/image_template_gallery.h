#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"
#include "widgets/templates/template_gallery_page.h"

class QPushButton;

// The image template page of the workspace: a searchable grid of the built-in image
// templates, filtered by category chips, each drawn as a wide card with its artwork,
// settings, prompt preview and two actions. It keeps only its search text and chip;
// every action goes back through the callbacks.
class ImageTemplateGallery : public TemplateGalleryPage
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 530;

    ImageTemplateGallery(std::function<void(const ImageTemplate &)> onUseTemplate,
                         std::function<void(const ImageTemplate &)> onStartProjectWithTemplate,
                         std::function<void()> onNewProject, std::function<void()> onBackToCreations,
                         int creationsCount, bool isDark, QWidget *parent = nullptr);

    std::function<void(const ImageTemplate &)> onUseTemplate;
    std::function<void(const ImageTemplate &)> onStartProjectWithTemplate;

    QList<ImageTemplate> _filteredTemplates() const;

    // 4 above 1400, 3 above 1050, 2 above 680, else 1.
    static int columnsForWidth(int width);

    QPushButton *backButton() const { return creationsBackButton(); }

protected:
    int refreshShown() override;
    QWidget *cardAt(int index, QWidget *parent) override;

private:
    QList<ImageTemplate> m_shown;
};
