#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "widgets/templates/template_grid.h"

class QHBoxLayout;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class TemplateChipStrip;
class TemplateEmptyResult;
class TemplateGalleryHeader;
class TemplateSearchField;

// What the image and video template pages share: the page column with its header row,
// the "back to creations" and "new project" buttons, the search field and chips that
// narrow the list, and the grid that shows the narrowed list or the empty result. A
// page lays out its own parts and says which templates it shows and how a card looks.
class TemplateGalleryPage : public QWidget
{
    Q_OBJECT
public:
    std::function<void()> onNewProject;
    std::function<void()> onBackToCreations;

    int creationsCount() const { return m_creationsCount; }
    bool isDark() const { return m_isDark; }
    const QString &searchQuery() const { return m_searchQuery; }
    const QString &selectedCategory() const { return m_selectedCategory; }

    TemplateSearchField *searchField() const { return m_search; }
    TemplateChipStrip *chips() const { return m_chips; }
    TemplateGrid *grid() const { return m_grid; }
    TemplateEmptyResult *emptyResult() const { return m_empty; }
    QPushButton *newProjectButton() const { return m_newProject; }

protected:
    TemplateGalleryPage(const QString &objectName, std::function<void()> onNewProject,
                        std::function<void()> onBackToCreations, int creationsCount, bool isDark, QWidget *parent);

    // The header in its inset row, as the page column's first part.
    void addHeader(const QString &icon, const QString &title, const QString &subtitle);
    // The outlined button back to the creations, only while there are any; `text` holds
    // "%1" for their number.
    void addCreationsButton(const QString &icon, const QString &text);
    // The filled button that starts a new project.
    void addNewProjectButton(const QString &text);
    // The search field and the chips, made here and laid out by the page.
    void makeFilters(const QString &searchHint, const QStringList &chipLabels);
    // The grid and the empty result below everything else, taking the rest of the height.
    void addBody(int cardHeight, TemplateGrid::ColumnRule columns);
    // A row with the page's side insets, added to the column.
    QHBoxLayout *addInsetRow();

    // Shows the templates the search text and chip leave, or the empty result.
    void rebuild();
    // Narrows the page's templates to the search text and chip and keeps them; returns how many.
    virtual int refreshShown() = 0;
    // The card of the kept template at `index`.
    virtual QWidget *cardAt(int index, QWidget *parent) = 0;

    QVBoxLayout *column() const { return m_column; }
    TemplateGalleryHeader *header() const { return m_header; }
    QPushButton *creationsBackButton() const { return m_back; }

private:
    int m_creationsCount;
    bool m_isDark;
    QString m_searchQuery;
    QString m_selectedCategory = QStringLiteral("All");

    QVBoxLayout *m_column = nullptr;
    TemplateGalleryHeader *m_header = nullptr;
    TemplateSearchField *m_search = nullptr;
    TemplateChipStrip *m_chips = nullptr;
    TemplateGrid *m_grid = nullptr;
    TemplateEmptyResult *m_empty = nullptr;
    QStackedLayout *m_body = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_newProject = nullptr;
};

// The card of `t` that `makeCard` builds, its two actions calling `onUse` and
// `onStartProject` (as they are when pressed) with `t`. The callbacks are the page's
// members, which outlive its cards.
template<typename Template, typename MakeCard>
QWidget *templateCardWithActions(const Template &t, const std::function<void(const Template &)> &onUse,
                                 const std::function<void(const Template &)> &onStartProject, MakeCard makeCard,
                                 QWidget *parent)
{
    return makeCard(
        t,
        [&onUse, t] {
            if (onUse)
                onUse(t);
        },
        [&onStartProject, t] {
            if (onStartProject)
                onStartProject(t);
        },
        parent);
}
