#pragma once

#include <QString>
#include <QUrl>

// Where the vendor service lives, and who may be sent its secrets.
//
// The origin (scheme, host, optional port) comes from VELMORA_VENDOR_ORIGIN, read
// at each call so tests can point it at a local fake. Without a usable value it is
// a reserved name that never resolves, so no password leaves the machine until the
// user names the service.
namespace VendorOrigin {

inline constexpr char environmentVariable[] = "VELMORA_VENDOR_ORIGIN";
inline constexpr char defaultOrigin[] = "https://api.taverin.example";
inline constexpr char apiPath[] = "/ai-api/api/v1";

// "scheme://host[:port]", without path, query or trailing slash.
QUrl origin();
// The REST base address: the origin followed by "/ai-api/api/v1".
QUrl apiBaseUrl();
// The REST base address followed by "/gpu/gateway".
QUrl defaultGatewayUrl();

// 127.0.0.0/8, ::1 or "localhost".
bool isLoopbackHost(const QString &host);

// Passwords and tokens may travel to this address: https, or http to a loopback host.
bool mayCarrySecrets(const QUrl &url);

// The address belongs to the vendor service: its scheme, host and port equal the
// origin's, and it is https, or http when the origin itself is loopback (tests and
// local stand-ins). Only such addresses are given the session's bearer token.
bool isVendorOrigin(const QUrl &url);

// The same test against a given origin, for callers that keep their own.
bool isSameOrigin(const QUrl &url, const QUrl &origin);

} // namespace VendorOrigin
