// A library filled as the studio would have written it, for the benches that open or delete one.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <stdexcept>

#include "models/generation_item.h"
#include "services/library/database_service.h"
#include "services/library/generation_rows.h"

namespace BenchSupport {

// Fills a library directly through SQL and plain file writes. One lambda inserts a project row,
// then for each picture writes the JPEG into the media folder and inserts its generation row,
// reusing two prepared statements. A running id, shared by all projects, names the files and sets
// the timestamps. A statement or file write that fails ends the fill with a std::runtime_error.
inline void execFill(QSqlQuery &query)
{
    if (!query.exec())
        throw std::runtime_error("a statement of the fill failed");
}

// The rows and files of `smallProjects` projects of `smallPictures` pictures and one
// project "big" of `bigPictures`, in one transaction: a completed picture each, written
// as `jpeg`; with `failedEvery` above 0, every such row of a project failed, without a file.
inline void fillLibrary(DatabaseService &library, const QByteArray &jpeg, int smallProjects, int smallPictures,
                        int bigPictures, int failedEvery = 0)
{
    QSqlDatabase db = library.db();
    // One transaction spares SQLite a separate commit for every inserted row, which would dominate
    // a large fill.
    db.transaction();
    QSqlQuery project(db);
    project.prepare(QStringLiteral("INSERT INTO projects (id, title, is_pinned, created_at, updated_at) "
                                   "VALUES (?, ?, 0, ?, ?)"));
    QSqlQuery generation(db);
    // The 13 placeholders must match the number of columns in insertColumns(), and insertValues()
    // must give its values in that same order.
    generation.prepare(QStringLiteral("INSERT INTO generations (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .arg(GenerationRows::insertColumns()));
    qint64 id = 1700000000000;
    // Captures `id` by reference, so numbering runs on from one project to the next and no two
    // pictures share a row id or file name.
    const auto add = [&](const QString &projectId, int pictures) {
        project.addBindValue(projectId);
        project.addBindValue(QStringLiteral("Project ") + projectId);
        project.addBindValue(id);
        project.addBindValue(id);
        execFill(project);
        for (int i = 0; i < pictures; ++i, ++id) {
            // With failedEvery 5, the pictures at i = 4, 9, 14 fail; the count starts afresh in
            // each project, and 0 fails none.
            const bool failed = failedEvery > 0 && i % failedEvery == failedEvery - 1;
            const QString path = QDir(library.mediaFolder()).filePath(QString::number(id) + QStringLiteral(".jpg"));
            if (!failed) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
                    throw std::runtime_error("a picture of the fill could not be written");
            }
            GenerationItem item;
            item.id = QString::number(id);
            item.projectId = projectId;
            item.prompt = QStringLiteral("a cinematic wide shot of an old lighthouse at dusk, number %1").arg(i);
            item.negativePrompt = QStringLiteral("blurry, low quality");
            item.aspectRatio = QStringLiteral("16:9");
            item.modelName = QStringLiteral("SDXL Base 1.0");
            // The id doubles as milliseconds since the epoch, so pictures lie 1 ms apart and sort
            // by time in the order they were inserted.
            item.timestamp = QDateTime::fromMSecsSinceEpoch(id);
            item.status = failed ? GenerationStatus::failed : GenerationStatus::completed;
            if (failed)
                item.errorMessage = QStringLiteral("The engine stopped answering.");
            else
                item.imagePath = path;
            item.seed = i;
            item.inferenceTimeMs = 1200;
            for (const QVariant &value : GenerationRows::insertValues(item))
                generation.addBindValue(value);
            execFill(generation);
        }
    };
    for (int p = 0; p < smallProjects; ++p)
        add(QStringLiteral("small-%1").arg(p), smallPictures);
    // Added last, so its ids follow the small ones: after 2 projects of 3 pictures it starts at
    // 1700000000006.
    add(QStringLiteral("big"), bigPictures);
    db.commit();
}

} // namespace BenchSupport
