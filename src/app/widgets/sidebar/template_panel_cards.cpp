// The shared card logic of the image and video pages of the side panel.
#include "widgets/sidebar/template_panel_cards.h"

#include "widgets/common/app_toast.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_model_availability.h"
#include "widgets/sidebar/sidebar_template_card.h"

namespace TemplatePanelCards {

// Keeps no state of its own: the caller passes the cards, the availability and the selection with
// each call, and the results live in the cards. update() writes lock, highlight and visibility,
// and shown() later reads that visibility back, so its list is as fresh as the last update(). Of
// the two tap checks, modelOfTap() leaves the decision to the card, while templateUsable() asks
// the availability again.
void update(const SidebarModelAvailability &availability, const QList<SidebarModelCard *> &models,
            const QList<SidebarTemplateCard *> &templates, const QString &selectedModel,
            const std::optional<QString> &selectedTemplateId, const QString &category)
{
    for (SidebarModelCard *card : models)
        card->setState(availability._isModelDownloaded(card->content().id), card->content().id == selectedModel);
    for (SidebarTemplateCard *card : templates) {
        // An empty optional equals no id, so with no template selected every card loses its
        // highlight.
        card->setState(selectedTemplateId == card->templateId(), availability._isModelDownloaded(card->modelName()));
        // A hidden card's preview (video) stops animating until it shows again.
        card->setVisible(category == QLatin1String("All") || card->category() == category);
    }
}

QList<SidebarTemplateCard *> shown(const QList<SidebarTemplateCard *> &templates)
{
    QList<SidebarTemplateCard *> list;
    for (SidebarTemplateCard *card : templates) {
        // isHidden() reads the card's own flag, so after update() the list is right even while the
        // page around the cards is not on screen; isVisible() would then leave them all out.
        if (!card->isHidden())
            list.append(card);
    }
    return list;
}

std::optional<QString> modelOfTap(const SidebarModelCard *card, QWidget *context)
{
    const SidebarModelCard *usable = ModePanelParts::usableOnTap(card, context);
    if (!usable)
        return std::nullopt;
    return usable->content().id;
}

bool templateUsable(const SidebarModelAvailability &availability, const QString &modelName, QWidget *context)
{
    if (availability._isModelDownloaded(modelName))
        return true;
    AppToast::showInfo(context, SidebarTemplateCard::lockedToast(modelName));
    return false;
}

} // namespace TemplatePanelCards
