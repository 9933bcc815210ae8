// Which share of a long data-driven test this process runs, so that CTest runs its shares side by side.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace TestShard {

// HALVEX_TEST_SHARD is "K/N" (K from 1 to N) when the test is registered in N shares
// (halvex_add_test(… SHARDS N)); this process then runs the rows whose index counts K
// modulo N, every N-th row from the K-th. Without it, or with a value that is no such
// pair, every row runs.
inline bool runs(qsizetype rowIndex)
{
    const QList<QByteArray> parts = qgetenv("HALVEX_TEST_SHARD").split('/');
    bool shareOk = false;
    bool countOk = false;
    const int share = parts.size() == 2 ? parts[0].toInt(&shareOk) : 0;
    const int count = parts.size() == 2 ? parts[1].toInt(&countOk) : 0;
    if (!shareOk || !countOk || count < 1 || share < 1 || share > count)
        return true;
    return rowIndex % count == share - 1;
}

} // namespace TestShard
