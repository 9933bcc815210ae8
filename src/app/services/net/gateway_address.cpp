// The one rule for cloud gateway addresses from instances and settings.
#include "services/net/gateway_address.h"

#include "services/net/vendor_origin.h"

namespace GatewayAddress {

namespace {
QString withoutTrailingSlash(QString address)
{
    // An address may end in several slashes: "a//" becomes "a".
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
} // namespace

QString defaultGateway()
{
    return withoutTrailingSlash(VendorOrigin::defaultGatewayUrl().toString());
}

std::optional<QUrl> usable(const QString &address)
{
    const QString trimmed = withoutTrailingSlash(address.trimmed());
    // Strict parsing makes a malformed address invalid instead of repairing it, so the origin
    // check below never judges a corrected guess.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || !url.userInfo().isEmpty() || !VendorOrigin::isVendorOrigin(url))
        return std::nullopt;
    return url;
}

QString checked(const QString &address)
{
    return usable(address) ? withoutTrailingSlash(address.trimmed()) : defaultGateway();
}

QString fromInstance(const QJsonObject &instance)
{
    for (const char *key : {"gatewayUrl", "pythonEngineUrl"}) {
        const QJsonValue value = instance.value(QLatin1String(key));
        // The first key with non-blank text decides: when a gatewayUrl is present but not usable,
        // the result is the default gateway, and pythonEngineUrl is not tried.
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return checked(value.toString());
    }
    return defaultGateway();
}

} // namespace GatewayAddress

QUrl gatewayAddressOf(const QJsonObject &instance)
{
    return QUrl(GatewayAddress::fromInstance(instance));
}
