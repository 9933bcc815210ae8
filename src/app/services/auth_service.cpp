/*
 * Holds one process-wide session status and emits changed() only after storing a different value,
 * so handlers read the new one.
 */
#include "auth_service.h"

AuthService *AuthService::instance()
{
    static AuthService *service = new AuthService;
    return service;
}

QCoro::Task<void> AuthService::restoreSession()
{
    setStatus(AuthStatus::unauthenticated);
    co_return;
}

void AuthService::setStatus(AuthStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit changed();
}
