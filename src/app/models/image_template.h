#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/material_icon.h"

// One image prompt template with the model and settings that go with it.
struct ImageTemplate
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
    QList<quint32> gradientColors; // 0xAARRGGBB
    QStringList tags;
    QString description;

    // The model is a virtual try-on model ("FASHN" in its name).
    bool isTryOnModel() const;
    QString attachmentBadgeLabel() const;
    MaterialIcon icon() const;
    QString attachmentGuidance() const;
};
