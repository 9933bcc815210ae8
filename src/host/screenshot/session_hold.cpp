// A secure-storage channel that answers nothing until released, so the session stays unknown.
#include "host/screenshot/session_hold.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include "platform/method_channel.h"

// Parks secure-storage calls in suspended coroutines and wakes them with one signal. hold()
// replaces the channel's handler; release() leaves that handler in place, so later calls fail at
// once.
SessionHold *SessionHold::instance()
{
    static SessionHold *hold = new SessionHold;
    return hold;
}

void SessionHold::hold()
{
    m_holding = true;
    QPointer<SessionHold> self(this);
    MethodChannel::setHandler(
        PlatformChannels::secureStorage, [self](QString, QVariantMap) -> QCoro::Task<ChannelReply> {
            if (self && self->m_holding)
                co_await qCoro(self.data(), &SessionHold::released);
            co_return ChannelReply::failure(QStringLiteral("Timeout"),
                                            QStringLiteral("The keychain was held by the screen tour"));
        });
}

void SessionHold::release()
{
    if (!m_holding)
        return;
    // Cleared before the emit, so a call made during the signal does not wait for one already
    // sent.
    m_holding = false;
    emit released();
}
