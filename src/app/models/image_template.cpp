/*
 * Derives a template's display texts and icon from its other fields. The model name decides the
 * try-on branch for both the badge and the guidance, by way of the model catalog's traits, while
 * the icon depends on the category alone.
 */
#include "models/image_template.h"

#include <QHash>

#include "models/model_catalog.h"
#include "models/template_texts.h"

bool ImageTemplate::isTryOnModel() const
{
    return ModelCatalog::traitsOf(modelName).tryOn;
}

QString ImageTemplate::attachmentBadgeLabel() const
{
    return isTryOnModel() ? QStringLiteral("Requires Person & Garment (Try-On)")
                          : QStringLiteral("Text-to-Image (Ready)");
}

MaterialIcon ImageTemplate::icon() const
{
    using Style = MaterialIcon::Style;
    // Built once, on the first call. The keys are matched by exact text, including case, spaces
    // and "&".
    static const QHash<QString, MaterialIcon> byCategory{
        {QStringLiteral("Portrait & Character"), {QStringLiteral("face_retouching_natural"), Style::rounded}},
        {QStringLiteral("Product & Commercial"), {QStringLiteral("shopping_bag"), Style::outlined}},
        {QStringLiteral("Anime & Fantasy"), {QStringLiteral("auto_awesome"), Style::rounded}},
        {QStringLiteral("Fashion & Try-On"), {QStringLiteral("checkroom"), Style::rounded}},
        {QStringLiteral("Architecture"), {QStringLiteral("apartment"), Style::rounded}},
        {QStringLiteral("Nature & Macro"), {QStringLiteral("nature_people"), Style::rounded}},
        {QStringLiteral("Sci-Fi & 3D"), {QStringLiteral("view_in_ar"), Style::rounded}},
        {QStringLiteral("Cinematic Still"), {QStringLiteral("camera_indoor"), Style::rounded}},
    };
    // A category without an entry gets the generic image icon instead of an empty one.
    return byCategory.value(category, {QStringLiteral("image"), Style::rounded});
}

QString ImageTemplate::attachmentGuidance() const
{
    if (isTryOnModel())
        return QStringLiteral("Virtual Try-On requires both a Person photo and a Garment photo. "
                              "Please attach both using the buttons below.");
    // For other models the guidance is built from this template's own cfg and steps, so it follows
    // the catalog values.
    return TemplateTexts::settingsLoaded(cfg, steps, QStringLiteral("Click Generate to create!"));
}
