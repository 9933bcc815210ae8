/*
 * Turns optional prices and download times into display text, with a fixed wording or a dash when
 * there is no value.
 */
#include "features/cloud_mode/data/models/cloud_formatters.h"

QString formatCreditsRate(std::optional<double> value, const QString &unit, int decimals)
{
    if (!value)
        return QStringLiteral("price unavailable");
    return QString::number(*value, 'f', qMax(0, decimals)) + QLatin1Char(' ') + unit;
}

QString formatDownloadMinutes(std::optional<double> minutes)
{
    if (!minutes)
        return QStringLiteral("\u2014");
    if (*minutes < 1)
        return QStringLiteral("<1 min");
    // Rounding follows the one-minute test, so 1.04 reads "~1.0 min".
    return QLatin1Char('~') + QString::number(*minutes, 'f', 1) + QStringLiteral(" min");
}
