#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"
#include "models/video_template.h"

// The side panel's page for voice mode: the voice models, the personas with their sample preview and the reference recording for cloning.
class VoiceModePanel : public QWidget
{
    Q_OBJECT
public:
    VoiceModePanel(std::function<void()> onCreateNewVoiceProject,
                   QWidget *parent = nullptr);
    ~VoiceModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh();

    std::function<void()> onCreateNewVoiceProject;
};
