#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The one rule for cloud gateway addresses, from a rented instance, a status update or a
// stored setting: an address is used only when it lies on the vendor origin (parsed
// scheme, host and port, no user info), the only addresses that get the session's token;
// any other, and a missing one, becomes the default gateway. So a look-alike host never
// receives the token.
namespace GatewayAddress {

// The vendor's default gateway: the REST base followed by "/gpu/gateway".
QString defaultGateway();

// The address (trimmed, without a trailing slash) when it may carry the token; none otherwise.
std::optional<QUrl> usable(const QString &address);

// The address itself (without a trailing slash) when it is usable, else the default gateway.
QString checked(const QString &address);

// The engine address of an instance map or of a status update's details: its
// "gatewayUrl", else its "pythonEngineUrl", checked as above; the default gateway when
// it has neither.
QString fromInstance(const QJsonObject &instance);

} // namespace GatewayAddress

// fromInstance as an address.
QUrl gatewayAddressOf(const QJsonObject &instance);
