// The side panel's page of a mode with templates: catalogue model cards, template cards and their selection.
#include "widgets/sidebar/template_mode_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/common/app_toast.h"

namespace {

// Maps the page to the catalogue's matching default; a page other than video gets the image
// default.
StudioDefault defaultOf(ModelCardPage page)
{
    return page == ModelCardPage::video ? StudioDefault::video : StudioDefault::image;
}

} // namespace

// Stores the callbacks and the starting model but makes no widgets; those come from the parts that
// build() queues. With m_selectedModel set this early, the default model's card is highlighted
// from its first update. Either callback may be empty and is tested before use.
TemplateModePage::TemplateModePage(ModelCardPage page, std::function<void()> onCreateNewProject,
                                   std::function<void(QString)> onModelSelected, QWidget *parent)
    : ModePage(parent), m_page(page), m_onCreateNewProject(std::move(onCreateNewProject)),
      m_onModelSelected(std::move(onModelSelected)), m_selectedModel(ModelCatalog::defaultModel(defaultOf(page)))
{
}

TemplateModePage::~TemplateModePage() = default;

// The parts depend on their order: the first makes m_column, which the later ones fill, and each
// card's update must directly follow its creation because it takes the last card of the list. The
// lambdas copy the texts and choices, so a part does not depend on the caller's arguments still
// being alive when it runs.
void TemplateModePage::build(const Texts &texts, const QList<TemplateChoice> &templates)
{
    using namespace ModePanelParts;
    // The header, the new-project button and the models' heading.
    addPart([this, texts] {
        // A page opened now sees the disk as it is now, not as an earlier page saw it.
        m_availability.refresh();
        m_column = scrollingColumn(this);
        m_column->addWidget(pageHeader(texts.headerIcon, texts.title, texts.subtitle));
        m_newProject = ModePanelParts::newProjectButton(texts.newProjectIcon, texts.newProjectText, [this] {
            if (m_onCreateNewProject)
                m_onCreateNewProject();
        });
        m_column->addWidget(m_newProject);
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(texts.modelsHeader));
        m_column->addWidget(mutedLine(texts.modelsLine));
    });
    for (const ModelEntry *model : ModelCatalog::cards(m_page)) {
        addPart(
            [this, model] { addModelCard(m_column, m_modelCards, *model, [this](int index) { tapModel(index); }); });
        // Its state in a part of its own: the card's widgets are polished in between.
        addPart([this] { updateCard(m_modelCards.last()); });
    }
    addPart([this, texts] {
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(texts.templatesHeader));
        m_column->addWidget(mutedLine(texts.templatesLine));
        m_chips = new CategoryChipRow(texts.categories, m_selectedCategory,
                                      [this](const QString &label) { selectCategory(label); });
        m_column->addWidget(m_chips);
    });
    for (const TemplateChoice &choice : templates) {
        addPart([this, choice] {
            // Read before the append, so it is the position the card is about to take: with two
            // cards present the third gets 2. The card and its report are appended together, so
            // one index fits both lists; removing or reordering entries would break the tap
            // handlers.
            const int index = int(m_templateCards.size());
            SidebarTemplateCard *card = choice.card([this, index] { tapTemplate(index); });
            m_templateCards.append(card);
            m_templateReports.append(choice.report);
            m_column->addWidget(card);
        });
        addPart([this] { updateCard(m_templateCards.last()); });
    }
    addPart([this, texts] {
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(texts.tipsHeader));
        m_column->addWidget(tipBox(texts.tips));
        m_column->addStretch(1);
        // One more pass over all cards picks up what changed while the parts were running.
        // Following changes starts after it, once the whole page exists.
        updateCards();
        m_availability.followChanges(this, &TemplateModePage::updateCards);
    });
}

// The availability has to be renewed first, as updateCards draws the locks from its answers.
// Before any cards exist the loops simply have nothing to do.
void TemplateModePage::refresh()
{
    m_availability.refresh();
    updateCards();
}

void TemplateModePage::updateCards()
{
    for (SidebarModelCard *card : std::as_const(m_modelCards))
        updateCard(card);
    for (SidebarTemplateCard *card : std::as_const(m_templateCards))
        updateCard(card);
}

void TemplateModePage::updateCard(SidebarModelCard *card)
{
    card->setState(m_availability._isModelDownloaded(card->content().id), card->content().id == m_selectedModel);
}

void TemplateModePage::updateCard(SidebarTemplateCard *card)
{
    // m_selectedTemplateId is empty until a template is chosen, and an empty optional equals no
    // id, so no template card starts out selected.
    card->setState(m_selectedTemplateId == card->templateId(), m_availability._isModelDownloaded(card->modelName()));
    // A hidden card's preview (video) stops animating until it shows again.
    card->setVisible(m_selectedCategory == QLatin1String("All") || card->category() == m_selectedCategory);
}

// Asks isHidden and not isVisible: a card inside a page that is not on screen is not visible, yet
// it still belongs to the chosen category.
QList<SidebarTemplateCard *> TemplateModePage::shownTemplateCards() const
{
    QList<SidebarTemplateCard *> list;
    for (SidebarTemplateCard *card : m_templateCards) {
        if (!card->isHidden())
            list.append(card);
    }
    return list;
}

// An index out of range gives a null card, and a null result from usableOnTap ends the tap with
// the selection unchanged. The chosen template is left as it was.
void TemplateModePage::tapModel(int index)
{
    // The lock as it was last drawn decides.
    const SidebarModelCard *card = ModePanelParts::usableOnTap(m_modelCards.value(index), this);
    if (!card)
        return;
    m_selectedModel = card->content().id;
    updateCards();
    if (m_onModelSelected)
        m_onModelSelected(m_selectedModel);
}

// Choosing a template also selects its model. The cards are updated before the callbacks run, and
// the model is reported before the template. Tapping the selected template again reports both
// again.
void TemplateModePage::tapTemplate(int index)
{
    const SidebarTemplateCard *card = m_templateCards.value(index);
    if (!card)
        return;
    const QString modelName = card->modelName();
    // Tested again now, so a model that arrived since the card was drawn is accepted.
    if (!m_availability._isModelDownloaded(modelName)) {
        AppToast::showInfo(this, SidebarTemplateCard::lockedToast(modelName));
        return;
    }
    m_selectedTemplateId = card->templateId();
    m_selectedModel = modelName;
    updateCards();
    if (m_onModelSelected)
        m_onModelSelected(modelName);
    // A card found at this index proves the index valid for the reports too, since both lists grow
    // together; at() would not tolerate one out of range.
    if (const std::function<void()> &report = m_templateReports.at(index))
        report();
}

// Filters the cards without touching the selection: a chosen template that gets hidden stays
// chosen and is highlighted when its category returns. The label must be stored before
// updateCards, which compares each card's category with it.
void TemplateModePage::selectCategory(const QString &label)
{
    if (label == m_selectedCategory)
        return;
    m_selectedCategory = label;
    m_chips->setSelected(label);
    updateCards();
}
