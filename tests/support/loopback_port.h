#pragma once

#include <QString>

// A port on 127.0.0.1 that nothing listens on right now (bound once, then released):
// connections to it are refused until something else takes it.
quint16 unusedLoopbackPort();

// "http://127.0.0.1:<port>"
QString loopbackOrigin(quint16 port);
