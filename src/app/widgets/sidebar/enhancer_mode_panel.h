#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"
#include "models/video_template.h"

// The side panel's page for enhancer mode: the upscalers, the factor chips and the face-restoration switch.
class EnhancerModePanel : public QWidget
{
    Q_OBJECT
public:
    EnhancerModePanel(std::function<void()> onCreateNewEnhanceProject,
                   std::function<void(QString)> onEnhancerModelSelected,
                   QWidget *parent = nullptr);
    ~EnhancerModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh();

    std::function<void()> onCreateNewEnhanceProject;
    std::function<void(QString)> onEnhancerModelSelected;
};
