// The shared frame of the template pages: header buttons, filters and the lazily built grid.
#include "widgets/templates/template_gallery_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "widgets/templates/template_gallery_chrome.h"

TemplateGalleryPage::TemplateGalleryPage(const QString &objectName, std::function<void()> onNewProject_,
                                         std::function<void()> onBackToCreations_, int creationsCount, bool isDark,
                                         QWidget *parent)
    : QWidget(parent), onNewProject(std::move(onNewProject_)), onBackToCreations(std::move(onBackToCreations_)),
      m_creationsCount(creationsCount), m_isDark(isDark)
{
    setObjectName(objectName);
    setProperty("role", QStringLiteral("page"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_column = new QVBoxLayout(this);
    // The column has no side margins, so that the body can use the full width; rows that need them
    // come from addInsetRow().
    m_column->setContentsMargins(0, 20, 0, 0);
}

QHBoxLayout *TemplateGalleryPage::addInsetRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 0);
    m_column->addLayout(row);
    return row;
}

// Has to run before the two button methods, which add to m_header without checking it.
void TemplateGalleryPage::addHeader(const QString &icon, const QString &title, const QString &subtitle)
{
    m_header = new TemplateGalleryHeader(icon, title, subtitle, this);
    addInsetRow()->addWidget(m_header);
}

void TemplateGalleryPage::addCreationsButton(const QString &icon, const QString &text)
{
    // Without creations there is no button and m_back stays null.
    if (m_creationsCount <= 0)
        return;
    m_back = m_header->addButton(icon, text.arg(m_creationsCount), false);
    // The member is read at the press, so a callback replaced later takes effect.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (onBackToCreations)
            onBackToCreations();
    });
}

void TemplateGalleryPage::addNewProjectButton(const QString &text)
{
    m_newProject = m_header->addButton(QStringLiteral("add"), text, true);
    connect(m_newProject, &QPushButton::clicked, this, [this] {
        if (onNewProject)
            onNewProject();
    });
}

// The chips start with the default category marked. Both callbacks end in rebuild(), which uses
// the grid and the empty result, so addBody() must have run before a filter changes.
void TemplateGalleryPage::makeFilters(const QString &searchHint, const QStringList &chipLabels)
{
    m_search = new TemplateSearchField(searchHint, this);
    m_chips = new TemplateChipStrip(chipLabels, m_selectedCategory, this);
    m_search->onQueryChanged = [this](const QString &query) {
        m_searchQuery = query;
        rebuild();
    };
    m_chips->onChipPressed = [this](const QString &label) {
        // Pressing the marked chip again changes nothing, so the grid is not rebuilt.
        if (label == m_selectedCategory)
            return;
        m_selectedCategory = label;
        m_chips->setSelected(label);
        rebuild();
    };
}

// Only creates the two views, of which the stack shows one at a time; the cards come with the
// first rebuild().
void TemplateGalleryPage::addBody(int cardHeight, TemplateGrid::ColumnRule columns)
{
    m_body = new QStackedLayout;
    m_grid = new TemplateGrid(cardHeight, std::move(columns), this);
    m_empty = new TemplateEmptyResult(this);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_empty);
    m_column->addLayout(m_body, 1);
}

void TemplateGalleryPage::rebuild()
{
    // Narrowing comes first, because cardAt() takes its index from the list kept here.
    const int count = refreshShown();
    if (count == 0) {
        m_empty->setQuery(m_searchQuery);
        m_body->setCurrentWidget(m_empty);
        m_grid->setCards(0, {});
        return;
    }
    m_body->setCurrentWidget(m_grid);
    // The grid asks for cards by index through this callback, so the kept list must not change
    // without another rebuild().
    m_grid->setCards(count, [this](int index, QWidget *parent) { return cardAt(index, parent); });
}
