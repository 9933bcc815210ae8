#pragma once

#include <QJsonObject>
#include <optional>
#include <QString>
#include <QUrl>

// The one rule for the engine address of a rented instance: its "gatewayUrl", else its
// "pythonEngineUrl", used only when it lies on the vendor origin (parsed scheme, host and
// port, no user info); any other address, and a missing one, becomes the default gateway.
// So a look-alike host never receives the session's token.
namespace GatewayAddress {

// The address as given, when it may carry the token; none otherwise.
std::optional<QUrl> usable(const QString &address);

} // namespace GatewayAddress

// The engine address of an instance map or of a status update's details.
QUrl gatewayAddressOf(const QJsonObject &instance);
