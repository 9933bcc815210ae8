/*
 * Reads whether new rentals are open. The flag comes from the raw object, so a missing or
 * non-boolean value means closed instead of an error.
 */
#include "features/cloud_mode/data/models/rentals_status.h"

#include "models/json_conversions.h"

RentalsStatus RentalsStatus::fromJson(const QJsonObject &json)
{
    JsonReader reader(json);
    RentalsStatus status;
    const QJsonValue enabled = json.value(QStringLiteral("rentalsEnabled"));
    status.rentalsEnabled = enabled.isBool() && enabled.toBool();
    status.message = reader.string(QStringLiteral("message"));
    JsonConversions::requireOk(reader, "RentalsStatus");
    return status;
}
