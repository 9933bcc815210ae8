#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/video_template.h"

class QPushButton;
class QStackedLayout;
class TemplateChipStrip;
class TemplateEmptyResult;
class TemplateGalleryHeader;
class TemplateGrid;
class TemplateSearchField;

// The video template page of the workspace: a searchable grid of the built-in video
// templates, filtered by category chips, each drawn as a wide card with its artwork,
// settings, prompt preview and two actions. It keeps only its search text and chip;
// every action goes back through the callbacks.
class VideoTemplateGallery : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 540;

    VideoTemplateGallery(std::function<void(const VideoTemplate &)> onUseTemplate,
                         std::function<void(const VideoTemplate &)> onStartProjectWithTemplate,
                         std::function<void()> onNewProject, std::function<void()> onBackToCreations,
                         std::function<void()> onBlankCanvas, int creationsCount, bool isDark, QWidget *parent = nullptr);

    std::function<void(const VideoTemplate &)> onUseTemplate;
    std::function<void(const VideoTemplate &)> onStartProjectWithTemplate;
    std::function<void()> onNewProject;
    std::function<void()> onBackToCreations;
    std::function<void()> onBlankCanvas;

    int creationsCount() const { return m_creationsCount; }
    bool isDark() const { return m_isDark; }
    const QString &searchQuery() const { return m_searchQuery; }
    const QString &selectedCategory() const { return m_selectedCategory; }

    QList<VideoTemplate> _filteredTemplates() const;

    // 3 from 1350, 2 from 820, else 1.
    static int columnsForWidth(int width);

    TemplateSearchField *searchField() const { return m_search; }
    TemplateChipStrip *chips() const { return m_chips; }
    TemplateGrid *grid() const { return m_grid; }
    TemplateEmptyResult *emptyResult() const { return m_empty; }
    QPushButton *blankCanvasButton() const { return m_blank; }
    QPushButton *creationsButton() const { return m_back; }
    QPushButton *newProjectButton() const { return m_newProject; }

private:
    void rebuild();

    int m_creationsCount;
    bool m_isDark;
    QString m_searchQuery;
    QString m_selectedCategory = QStringLiteral("All");
    QList<VideoTemplate> m_shown;
    QStringList m_chipLabels;

    TemplateGalleryHeader *m_header = nullptr;
    TemplateSearchField *m_search = nullptr;
    TemplateChipStrip *m_chips = nullptr;
    TemplateGrid *m_grid = nullptr;
    TemplateEmptyResult *m_empty = nullptr;
    QStackedLayout *m_body = nullptr;
    QPushButton *m_blank = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_newProject = nullptr;
};
