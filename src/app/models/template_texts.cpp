/*
 * Formats a template's settings as a sentence, giving cfg through shortestDecimal() so that a
 * whole number still reads as a decimal.
 */
#include "models/template_texts.h"

#include <QLocale>

namespace TemplateTexts {

QString shortestDecimal(double value)
{
    // The 'f' format writes no exponent, so appending ".0" below cannot spoil a large value.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString settingsLoaded(double cfg, int steps, const QString &ending)
{
    return QStringLiteral("Settings loaded (CFG: %1, Steps: %2). %3")
        .arg(shortestDecimal(cfg), QString::number(steps), ending);
}

} // namespace TemplateTexts
