#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;
class SidebarModelAvailability;
class SidebarModelCard;
class SidebarTemplateCard;

// The model and template cards of a mode page that offers templates (the image and the
// video page): their lock and highlight from the page's selection, and the checks of a
// tap, which show the locked toast themselves.
namespace TemplatePanelCards {

// Lock and highlight of every card from the selection, in place; template cards outside
// `category` ("All" shows every one) are hidden.
void update(const SidebarModelAvailability &availability, const QList<SidebarModelCard *> &models,
            const QList<SidebarTemplateCard *> &templates, const QString &selectedModel,
            const std::optional<QString> &selectedTemplateId, const QString &category);

// The template cards that show, in catalogue order.
QList<SidebarTemplateCard *> shown(const QList<SidebarTemplateCard *> &templates);

// The model a tap on `card` selects: its id when the card shows it unlocked (the lock as
// it was last drawn decides); none, after the locked toast over `context`, otherwise.
std::optional<QString> modelOfTap(const SidebarModelCard *card, QWidget *context);

// Whether a template of `modelName` may be used: tested again now, so a model that
// arrived since the card was drawn is accepted; otherwise the locked toast.
bool templateUsable(const SidebarModelAvailability &availability, const QString &modelName, QWidget *context);

} // namespace TemplatePanelCards
