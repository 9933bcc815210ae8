// The workspace's notice texts for templates.
#include "screens/home/template_notice.h"

#include <QLocale>

#include <cmath>

#include "models/image_template.h"
#include "models/video_template.h"

namespace TemplateNotice {

namespace {
QString lead(const QString &title, bool created)
{
    return (created ? QStringLiteral("Created \"") : QStringLiteral("Loaded \"")) + title + QLatin1Char('"');
}
} // namespace

QString decimal(double value)
{
    // Infinity and NaN leave here as "inf" and "nan"; they hold no point, so the step below would
    // turn them into "inf.0".
    if (!std::isfinite(value))
        return QString::number(value);
    // The 'f' format rules out an exponent, and the shortest precision gives just the digits that
    // read back as the same double: 0.75 stays "0.75", while 4 comes out as "4" and gets its ".0"
    // below.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString settings(double cfg, int steps, double strength)
{
    return QStringLiteral("(CFG: %1, Steps: %2, Strength: %3)")
        .arg(decimal(cfg), QString::number(steps), decimal(strength));
}

QString forImage(const ImageTemplate &t, bool created)
{
    // The choice rests on the model's name, matched case-sensitively, whereas forVideo asks the
    // template itself.
    if (t.modelName.contains(QLatin1String("FASHN")))
        return lead(t.title, created) + QStringLiteral(". ") + t.attachmentGuidance();
    return lead(t.title, created) + QLatin1Char(' ') + settings(t.cfg, t.steps, t.strength)
           + QStringLiteral(". Ready to generate!");
}

QString forVideo(const VideoTemplate &t, bool created)
{
    if (t.requiresAttachment())
        return lead(t.title, created) + QStringLiteral(". ") + t.attachmentGuidance();
    return lead(t.title, created) + QLatin1Char(' ') + settings(t.cfg, t.steps, t.strength)
           + QStringLiteral(". Ready to generate!");
}

} // namespace TemplateNotice
