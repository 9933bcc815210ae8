// The one rule for cloud gateway addresses from instances and settings.
#include "services/net/gateway_address.h"

#include <QUrl>

#include "services/net/vendor_origin.h"

namespace GatewayAddress {

namespace {
QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
} // namespace

QString defaultGateway()
{
    return withoutTrailingSlash(VendorOrigin::defaultGatewayUrl().toString());
}

QString checked(const QString &address)
{
    const QString trimmed = withoutTrailingSlash(address.trimmed());
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!trimmed.isEmpty() && url.isValid() && VendorOrigin::isVendorOrigin(url))
        return trimmed;
    return defaultGateway();
}

QString fromInstance(const QJsonObject &instance)
{
    for (const char *key : {"gatewayUrl", "pythonEngineUrl"}) {
        const QJsonValue value = instance.value(QLatin1String(key));
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return checked(value.toString());
    }
    return defaultGateway();
}

} // namespace GatewayAddress
