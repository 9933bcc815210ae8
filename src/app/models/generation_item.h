#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

#include "models/generation_status.h"
#include "models/lora_info.h"

// A media file of the library as it was found when the record was read: enough to read
// it later and to tell a rewritten file from the one seen (a retry writes the same name).
struct StoredMediaFile
{
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool operator==(const StoredMediaFile &) const = default;
};

// One generation of a project, as the feed shows it and the library stores it.
// Mutable: the workspace owns the list and a result bubble works on the same
// object (share it, don't copy it). Which fields reach the database, and how,
// is the library's business (DatabaseService).
struct GenerationItem
{
    QString id; // creation time in epoch milliseconds, decimal
    QString projectId;
    QString prompt;
    QString negativePrompt;
    QString aspectRatio;
    QString modelName;
    QDateTime timestamp;
    GenerationStatus status = GenerationStatus::generating;
    std::optional<QByteArray> imageBytes;
    // Records read from the library hold no media: imageFile names the file that stands
    // for imageBytes (the picture, a video's poster or the speech file), set only when it
    // exists. Readers take imageBytes when held, else this file (GenerationMedia).
    std::optional<StoredMediaFile> imageFile;
    std::optional<qint64> seed;
    std::optional<qint64> inferenceTimeMs;
    LoraMap activeLoras;
    std::optional<QString> imageUrl;
    std::optional<QString> imagePath;
    std::optional<QString> errorMessage;
    bool isMock = false;
    std::optional<QByteArray> inputImageBytes;
    bool isVideo = false;
    std::optional<QString> videoPath;
    std::optional<QByteArray> referenceVideoBytes;
    std::optional<QString> referenceVideoName;
    bool isAudio = false;
    std::optional<QString> audioPath;
    std::optional<QString> referenceAudioName;
    std::optional<int> sampleRate; // never set; passed on unchanged
    std::optional<QString> language;
    bool isCloud = false;
    bool savedToCloud = false;
    // A save whose answer was lost and whose entry could not be looked up since: the
    // library may hold it, so the next save looks first.
    bool cloudSaveUnconfirmed = false;
    std::optional<QString> cloudId;
    bool isPublic = false;
    std::optional<QString> moderationStatus;
};
