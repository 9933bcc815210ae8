#include "services/net/gateway_address.h"

#include "services/net/vendor_origin.h"

namespace GatewayAddress {

std::optional<QUrl> usable(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (address.trimmed().isEmpty() || !url.isValid() || !url.userInfo().isEmpty())
        return std::nullopt;
    if (!VendorOrigin::isVendorOrigin(url))
        return std::nullopt;
    return url;
}

} // namespace GatewayAddress

QUrl gatewayAddressOf(const QJsonObject &instance)
{
    QString address;
    for (const char *key : {"gatewayUrl", "pythonEngineUrl"}) {
        const QJsonValue value = instance.value(QLatin1String(key));
        if (value.isString() && !value.toString().trimmed().isEmpty()) {
            address = value.toString();
            break;
        }
    }
    if (const auto url = GatewayAddress::usable(address))
        return *url;
    return VendorOrigin::defaultGatewayUrl();
}
