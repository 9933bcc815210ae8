#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QWidget;
struct ThemeData;

// The one application style sheet of a theme, generated from its colour and shape roles.
// Views carry object names and the dynamic properties `role` and `tone`; this sheet is
// the only place that turns them into colours, so a theme change restyles every view.
namespace AppStyleSheet {
QString build(const ThemeData &theme);
// The sheet as written, before the roles are filled in: colours as @role (@role/NN for NN %
// opacity), radii as $name.
QString source();

// The radius in pixels that `$name` stands for in the sheet; none for an unknown name.
std::optional<int> shapeRadius(const QString &name);

// Sets a style property (`role`, `tone`, …) of a live widget and restyles it when the
// value changed and it is polished (the sheet reads properties when a widget is polished).
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);
} // namespace AppStyleSheet
