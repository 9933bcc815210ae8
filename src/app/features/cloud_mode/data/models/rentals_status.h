#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Whether the cloud service accepts new GPU rentals.
struct RentalsStatus
{
    bool rentalsEnabled = false; // only a JSON true enables
    std::optional<QString> message;

    // Throws RecordReadError when "message" is not text.
    static RentalsStatus fromJson(const QJsonObject &json);
};
