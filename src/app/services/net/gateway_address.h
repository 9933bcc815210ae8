#pragma once

#include <QJsonObject>
#include <QString>

// Which cloud gateway address the studio may use: one from a rented instance or a
// stored setting is used only when it is the vendor's own origin (the only addresses
// that get the session's token); any other becomes the default gateway.
namespace GatewayAddress {

// The vendor's default gateway: the REST base followed by "/gpu/gateway".
QString defaultGateway();

// The address itself (without a trailing slash) when it passes the vendor-origin
// test, else the default gateway.
QString checked(const QString &address);

// The engine address of one instance: its "gatewayUrl", else its "pythonEngineUrl",
// checked as above; the default gateway when it has neither.
QString fromInstance(const QJsonObject &instance);

} // namespace GatewayAddress
