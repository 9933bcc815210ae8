/*
 * Builds the disk space error, with one sentence serving both what() and message(). Sizes are
 * decimal gigabytes with one decimal: 12,345,678,901 bytes read as 12.3 GB.
 */
#include "services/downloads/model_download_errors.h"

namespace {
QString describe(qint64 availableBytes, qint64 requiredBytes)
{
    return QStringLiteral("Insufficient disk space: %1 GB available, but %2 GB required.")
        .arg(double(availableBytes) / 1e9, 0, 'f', 1)
        .arg(double(requiredBytes) / 1e9, 0, 'f', 1);
}
} // namespace

InsufficientDiskSpaceException::InsufficientDiskSpaceException(qint64 availableBytes, qint64 requiredBytes)
    : std::runtime_error(describe(availableBytes, requiredBytes).toStdString()), m_availableBytes(availableBytes),
      m_requiredBytes(requiredBytes), m_message(describe(availableBytes, requiredBytes))
{
}
