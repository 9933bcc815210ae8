#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One video prompt template with the model and settings that go with it.
struct VideoTemplate
{
    QString id;
    QString title;
    QString category;
    QString modelName;
    QString prompt;
    QString negativePrompt;
    QString aspectRatio;
    int steps = 0;
    double cfg = 0;
    double strength = 0;
    QString durationLabel; // such as "4.5s"
    int fps = 0;
    QString cameraMotion;
    QList<quint32> gradientColors; // 0xAARRGGBB
    QStringList tags;
    QString description;

    // The model needs an attached image or video before it can run.
    bool requiresAttachment() const;
    QString attachmentGuidance() const;
};
