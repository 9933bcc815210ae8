// Pictures for benches: noisy JPEGs of about a size, a project of finished pictures, and a
// list of projects for the side panel.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <QCoro/QCoroTask>

#include "models/generation_item.h"
#include "models/project_item.h"
#include "services/library/database_service.h"

namespace BenchMedia {

// `count` projects named "Project 0", "Project 1", ... as the side panel's history lists them.
inline QList<ProjectItem> sampleProjects(int count)
{
    QList<ProjectItem> projects;
    for (int i = 0; i < count; ++i) {
        ProjectItem p;
        p.id = QString::number(1600000000000LL + i);
        p.title = QStringLiteral("Project %1").arg(i);
        projects << p;
    }
    return projects;
}

// A noisy JPEG of about `target` bytes (as compressible as a photograph, not a flat fill).
inline QByteArray noisyJpeg(int target, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(800, 450, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + random.bounded(96)) & 0xff, (y + random.bounded(96)) & 0xff, random.bounded(256));
    }
    QByteArray bytes;
    for (int quality = 95; quality >= 20; quality -= 5) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", quality);
        if (bytes.size() <= target)
            break;
    }
    return bytes;
}

// The project `projectId` ("Lighthouses") with `pictures` finished pictures of `jpeg`, one a
// second, the newest now; their ids count up from `firstId` (projects of one library need
// ranges of their own).
inline QCoro::Task<void> seedProject(DatabaseService &database, QString projectId, int pictures, QByteArray jpeg,
                                     qint64 firstId = 1700000000000LL)
{
    ProjectItem project;
    project.id = projectId;
    project.title = QStringLiteral("Lighthouses");
    project.createdAt = project.updatedAt = QDateTime::currentDateTime();
    co_await database.insertProject(project);
    for (int i = 0; i < pictures; ++i) {
        GenerationItem item;
        item.id = QString::number(firstId + i);
        item.projectId = project.id;
        item.prompt = QStringLiteral("an old lighthouse at dusk, number %1").arg(i);
        item.aspectRatio = QStringLiteral("16:9");
        item.modelName = QStringLiteral("SDXL Base 1.0");
        item.timestamp = QDateTime::currentDateTime().addSecs(-100000 + i);
        co_await database.insertGeneration(item);
        // Named: GCC 12 destroys a braced temporary of a co_await twice.
        const GenerationResultUpdate result{.bytes = jpeg, .seed = i, .inferenceTimeMs = 900};
        co_await database.updateGenerationResult(item.id, result);
    }
}

} // namespace BenchMedia
