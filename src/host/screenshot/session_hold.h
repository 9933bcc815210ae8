#pragma once

#include <QObject>

// The one seam of the screen tour: holds the studio's session at "unknown", so the
// session gate shows its splash, by standing in for a keychain that has not answered
// yet (a locked keyring waiting for its password does this). While it holds, the
// secure-storage channel answers nothing; release() answers every waiting call with
// the plug-in's own "Timeout" failure, and the session goes on to signed out.
//
// The session is process-wide and restores once per process: only a hold put in place
// before the first restore ends keeps it unknown. It is process-wide for that reason.
class SessionHold : public QObject
{
    Q_OBJECT
public:
    static SessionHold *instance();

    // Binds the holding handler to the secure-storage channel, in place of the host's
    // plug-in (which the main window registered); call it before the window shows.
    void hold();
    void release();
    bool isHolding() const { return m_holding; }

signals:
    void released();

private:
    bool m_holding = false;
};
