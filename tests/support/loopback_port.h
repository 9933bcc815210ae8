#pragma once

#include <QString>

// A port on 127.0.0.1 that nothing listens on right now (bound once, then released):
// connections to it are refused until something else takes it.
quint16 unusedLoopbackPort();

// A TCP socket bound to 127.0.0.1:port (0: a port the OS picks) that shares its port:
// programs of the same user may bind the port beside it with SO_REUSEPORT. -1 when it
// cannot be had.
int bindSharedLoopbackSocket(quint16 port);

// A port on 127.0.0.1 kept bound, not listening, for a child process that will listen on
// it: while the reservation lives no other program can be handed that port, and
// connections to it are refused. The child binds it with bindSharedLoopbackSocket (as the
// fake engine does).
class LoopbackPortReservation
{
public:
    LoopbackPortReservation();
    ~LoopbackPortReservation();
    LoopbackPortReservation(const LoopbackPortReservation &) = delete;
    LoopbackPortReservation &operator=(const LoopbackPortReservation &) = delete;

    quint16 port() const { return m_port; }
    // Gives the port up, for a listener of this process that does not share ports.
    void release();

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// "http://127.0.0.1:<port>"
QString loopbackOrigin(quint16 port);
