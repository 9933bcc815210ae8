// The vendor's cloud market as the workspace screens bench meets it: a peer in a process of its own.
#pragma once

#include <QByteArray>

namespace CloudPeer {

// Serves the vendor's session, market and instance routes on a loopback port named on the
// first line ("port N"), each answer `delayMs` after its request, as a distant service
// would: the built-in models, `offers` GPU offers and two instances. Each answer of the
// offers is another market: three offers gone, three new, every fifth price changed, and
// the second instance's progress moved on. Runs until the parent ends it.
int serve(int offers, int delayMs);

// The tokens a keychain holds for the peer's account.
inline constexpr char accessToken[] = "bench-access";
inline constexpr char refreshToken[] = "bench-refresh";

} // namespace CloudPeer
