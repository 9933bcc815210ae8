// The log line of a task nobody awaited that failed.
#include "services/net/start_detached.h"

#include <QString>

#include "services/common/diagnostics.h"

namespace StartDetached {

void logFailure(const char *tag, const char *what, std::exception_ptr error)
{
    const QString operation = QString::fromUtf8(what);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        Diagnostics::log(tag, operation + QStringLiteral(" failed: ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        Diagnostics::log(tag, operation + QStringLiteral(" failed."));
    }
}

} // namespace StartDetached
