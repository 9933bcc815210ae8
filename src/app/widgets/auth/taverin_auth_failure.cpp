/*
 * Turns a caught exception into text by rethrowing it and letting the catch clauses sort it;
 * what() is read as UTF-8.
 */
#include "widgets/auth/taverin_auth_failure.h"

#include "services/session/auth_exception.h"

QString taverinAuthFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("Unexpected error: ") + QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("Unexpected error: unknown failure");
}
