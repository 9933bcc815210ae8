#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/model_catalog.h"
#include "widgets/sidebar/mode_page.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_model_availability.h"
#include "widgets/sidebar/sidebar_template_card.h"

class CategoryChipRow;
class QPushButton;
class QVBoxLayout;

// The side panel's page of a mode that offers templates (the image and the video page):
// the header and the new-project button, the mode's model cards from the model
// catalogue, the template category chips and cards, and the tips. A tap on a model or
// template card that is not usable shows the locked toast; a usable one becomes the
// selection and is reported.
class TemplateModePage : public ModePage
{
    Q_OBJECT
public:
    // What one page shows besides its cards.
    struct Texts
    {
        QString headerIcon;
        QString title;
        QString subtitle;
        QString newProjectIcon;
        QString newProjectText;
        QString modelsHeader;
        QString modelsLine;
        QString templatesHeader;
        QString templatesLine;
        QStringList categories; // "All" first
        QString tipsHeader;
        QList<QPair<QString, QString>> tips;
    };
    // One template: its card, made around the page's tap handler, and what choosing it
    // reports besides its model.
    struct TemplateChoice
    {
        std::function<SidebarTemplateCard *(std::function<void()> onTap)> card;
        std::function<void()> report;
    };
    template<typename Template>
    static TemplateChoice choiceOf(const Template &template_, const std::function<void(Template)> &report)
    {
        return {
            [template_](std::function<void()> onTap) { return new SidebarTemplateCard(template_, std::move(onTap)); },
            [template_, report] {
                if (report)
                    report(template_);
            }};
    }

    ~TemplateModePage() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh() override;

    const QString &selectedModel() const { return m_selectedModel; }
    const std::optional<QString> &selectedTemplateId() const { return m_selectedTemplateId; }
    const QString &selectedCategory() const { return m_selectedCategory; }
    const QList<SidebarModelCard *> &modelCards() const { return m_modelCards; }
    const QList<SidebarTemplateCard *> &templateCards() const { return m_templateCards; }
    // The cards the selected category shows, in catalogue order.
    QList<SidebarTemplateCard *> shownTemplateCards() const;
    CategoryChipRow *categoryChips() const { return m_chips; }
    QPushButton *newProjectButton() const { return m_newProject; }

    bool _isModelDownloaded(const QString &name) const { return m_availability._isModelDownloaded(name); }

protected:
    // The page starts with the catalogue's default model of `page` selected.
    TemplateModePage(ModelCardPage page, std::function<void()> onCreateNewProject,
                     std::function<void(QString)> onModelSelected, QWidget *parent);
    // Queues the parts of the page; the subclass calls it once from its constructor,
    // then finishConstruction.
    void build(const Texts &texts, const QList<TemplateChoice> &templates);

private:
    // The cards' lock and highlight from the selection, in place; template cards outside
    // the category ("All" shows every one) are hidden.
    void updateCards();
    void updateCard(SidebarModelCard *card);
    void updateCard(SidebarTemplateCard *card);
    void tapModel(int index);
    void tapTemplate(int index);
    void selectCategory(const QString &label);

    ModelCardPage m_page;
    std::function<void()> m_onCreateNewProject;
    std::function<void(QString)> m_onModelSelected;
    SidebarModelAvailability m_availability;
    QString m_selectedModel;
    std::optional<QString> m_selectedTemplateId;
    QString m_selectedCategory = QStringLiteral("All");

    QList<SidebarModelCard *> m_modelCards;
    QList<SidebarTemplateCard *> m_templateCards;
    QList<std::function<void()>> m_templateReports;
    QVBoxLayout *m_column = nullptr;
    CategoryChipRow *m_chips = nullptr;
    QPushButton *m_newProject = nullptr;
};
