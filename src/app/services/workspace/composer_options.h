#pragma once

#include <QList>
#include <QString>

#include "models/material_icon.h"

// One constant entry of the composer's menus: its value (also the label shown), a
// one-line subtitle and an icon.
struct MenuOption
{
    QString value;
    QString subtitle;
    MaterialIcon icon;

    bool operator==(const MenuOption &) const = default;
};

// The option tables of the composer's menus, in menu order.
namespace ComposerOptions {

// The six composer modes.
const QList<MenuOption> &composerModes();
// The models a mode lists (the model catalogue's rows of its list, in menu order): "Text to Image" and any unknown value list the image
// models, "Voice Mode" the voice models, "Enhancer" the upscalers.
const QList<MenuOption> &modelsForMode(const QString &mode);
// The enhancer panel's own upscaler menu.
const QList<MenuOption> &enhancerMenuOptions();
// The composer shows its try-on slots: the mode is "Virtual Try-On" or the model is a
// try-on model.
bool isTryOnMode(const QString &mode, const QString &model);
// The composer shows its enhancer panel: the model is an upscaler or the mode is
// "AI Enhancer" or "Enhancer".
bool isEnhancerMode(const QString &mode, const QString &model);
const QList<MenuOption> &aspectRatioOptions();
const QList<MenuOption> &tryOnCategoryOptions();
const QList<MenuOption> &garmentPhotoTypeOptions();
// 16 voice languages by code.
const QList<MenuOption> &voiceLanguageOptions();

} // namespace ComposerOptions
