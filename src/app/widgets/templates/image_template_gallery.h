#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"

class QPushButton;
class QStackedLayout;
class TemplateChipStrip;
class TemplateEmptyResult;
class TemplateGalleryHeader;
class TemplateGrid;
class TemplateSearchField;

// The image template page of the workspace: a searchable grid of the built-in image
// templates, filtered by category chips, each drawn as a wide card with its artwork,
// settings, prompt preview and two actions. It keeps only its search text and chip;
// every action goes back through the callbacks.
class ImageTemplateGallery : public QWidget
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
    std::function<void()> onNewProject;
    std::function<void()> onBackToCreations;

    int creationsCount() const { return m_creationsCount; }
    bool isDark() const { return m_isDark; }
    const QString &searchQuery() const { return m_searchQuery; }
    const QString &selectedCategory() const { return m_selectedCategory; }

    QList<ImageTemplate> _filteredTemplates() const;

    // 4 above 1400, 3 above 1050, 2 above 680, else 1.
    static int columnsForWidth(int width);

    TemplateSearchField *searchField() const { return m_search; }
    TemplateChipStrip *chips() const { return m_chips; }
    TemplateGrid *grid() const { return m_grid; }
    TemplateEmptyResult *emptyResult() const { return m_empty; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *newProjectButton() const { return m_newProject; }

private:
    void rebuild();

    int m_creationsCount;
    bool m_isDark;
    QString m_searchQuery;
    QString m_selectedCategory = QStringLiteral("All");
    QList<ImageTemplate> m_shown;

    TemplateGalleryHeader *m_header = nullptr;
    TemplateSearchField *m_search = nullptr;
    TemplateChipStrip *m_chips = nullptr;
    TemplateGrid *m_grid = nullptr;
    TemplateEmptyResult *m_empty = nullptr;
    QStackedLayout *m_body = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_newProject = nullptr;
};
