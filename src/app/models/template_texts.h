#pragma once

#include <QString>

namespace TemplateTexts {
// "Settings loaded (CFG: <cfg>, Steps: <steps>). " followed by the given ending;
// cfg in its shortest decimal form with at least one digit after the point.
QString settingsLoaded(double cfg, int steps, const QString &ending);
// 3.5 → "3.5", 4 → "4.0".
QString shortestDecimal(double value);
} // namespace TemplateTexts
