/*
 * Works out the vendor service's address from an environment variable with a built-in fallback,
 * and decides which addresses may receive secrets. Nothing is cached: the address builders and
 * isVendorOrigin() read the variable again through origin(), so a changed environment takes effect
 * at the next call. The checks compare scheme, host and port but ignore the path.
 */
#include "services/net/vendor_origin.h"

#include <QHostAddress>

namespace VendorOrigin {

namespace {
int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

QUrl parseOrigin(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The empty QUrl returned for an unusable value is what makes origin() fall back to the
    // default.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    QUrl result;
    result.setScheme(scheme);
    result.setHost(url.host().toLower());
    if (url.port() != -1)
        result.setPort(url.port());
    return result;
}
} // namespace

QUrl origin()
{
    const QUrl configured = parseOrigin(qEnvironmentVariable(environmentVariable));
    if (configured.isValid() && !configured.isEmpty())
        return configured;
    return parseOrigin(QString::fromLatin1(defaultOrigin));
}

QUrl apiBaseUrl()
{
    QUrl url = origin();
    url.setPath(QString::fromLatin1(apiPath));
    return url;
}

QUrl defaultGatewayUrl()
{
    QUrl url = origin();
    url.setPath(QString::fromLatin1(apiPath) + QStringLiteral("/gpu/gateway"));
    return url;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // setAddress() accepts only IP literals, so no name is looked up here; other host names count
    // as not loopback.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool mayCarrySecrets(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isSameOrigin(const QUrl &url, const QUrl &originUrl)
{
    if (!url.isValid() || url.host().isEmpty() || !originUrl.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != originUrl.scheme().toLower() || url.host().compare(originUrl.host(), Qt::CaseInsensitive) != 0
        || effectivePort(url) != effectivePort(originUrl))
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(originUrl.host());
}

bool isVendorOrigin(const QUrl &url)
{
    return isSameOrigin(url, origin());
}

} // namespace VendorOrigin
