#pragma once

#include <QString>

#include <optional>

// "12.50 cr/hr": the value with exactly `decimals` digits after the point, a space
// and the unit; "price unavailable" without a value.
QString formatCreditsRate(std::optional<double> value, const QString &unit, int decimals = 2);

// "—" without a value, "<1 min" below one minute, else "~12.3 min".
QString formatDownloadMinutes(std::optional<double> minutes);
