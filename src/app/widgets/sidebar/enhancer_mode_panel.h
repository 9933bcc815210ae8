/*
 * Declares a button for one upscale factor and the enhancer page that keeps a list of those
 * buttons beside its model cards and a face-restoration switch. The page derives from ModePage, so
 * its content can be made at once or queued as parts that buildMore runs in order. Its model,
 * factor and switch state are plain members with starting values, readable before any of these
 * widgets exists. The widget pointers start null and the lists empty, so code that reaches for
 * them early should ask isBuilt first.
 */
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "models/image_template.h"
#include "models/video_template.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/sidebar/mode_page.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_model_availability.h"

class AnimatedValue;
class QPushButton;
class QVBoxLayout;

// One upscale factor: its label and caption, selected or not.
class ScaleChip : public QAbstractButton
{
    Q_OBJECT
public:
    ScaleChip(const QString &label, int value, const QString &caption, QWidget *parent = nullptr);

    int value() const { return m_value; }
    QString caption() const { return m_caption; }
    // Selection is kept in m_selected, which is what isSelected reads; it does not read
    // QAbstractButton's own checked state.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    // 0 (plain) to 1 (selected), moving over highlightMs after a change.
    AnimatedValue *highlight() const { return m_highlight; }
    static constexpr int highlightMs = 180;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value;
    QString m_caption;
    bool m_selected = false;
    AnimatedValue *m_highlight = nullptr;
};

// The side panel's page for enhancer mode: the upscalers, the factor chips and the face-restoration switch.
class EnhancerModePanel : public ModePage
{
    Q_OBJECT
public:
    // With Build::inParts the owner goes on calling buildMore until it returns true; the default
    // asks for the whole page during construction.
    EnhancerModePanel(std::function<void()> onCreateNewEnhanceProject,
                      std::function<void(QString)> onEnhancerModelSelected, QWidget *parent = nullptr,
                      Build how = Build::now);
    ~EnhancerModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh() override;

    // Public and replaceable after construction. Calling an empty std::function throws, so test it
    // before the call.
    std::function<void()> onCreateNewEnhanceProject;
    std::function<void(QString)> onEnhancerModelSelected;

    const QString &selectedEnhancerModel() const { return _selectedEnhancerModel; }
    int upscaleFactor() const { return _upscaleFactor; }
    bool faceRestoration() const { return _faceRestoration; }
    const QList<SidebarModelCard *> &modelCards() const { return m_modelCards; }
    const QList<ScaleChip *> &scaleChips() const { return m_scaleChips; }
    ToggleSwitch *faceRestorationSwitch() const { return m_faceSwitch; }
    QPushButton *newProjectButton() const { return m_newProject; }

    bool _isModelDownloaded(const QString &name) const { return m_availability._isModelDownloaded(name); }

private:
    void build();
    void updateCards();
    void tapModel(int index);
    ScaleChip *_buildScaleChip(const QString &label, int value, const QString &caption);

    SidebarModelAvailability m_availability;
    // Set before the constructor body runs, so a starting model is known before the first card is
    // made.
    QString _selectedEnhancerModel = ModelCatalog::defaultModel(StudioDefault::enhancer);
    int _upscaleFactor = 4;
    bool _faceRestoration = true;

    QVBoxLayout *m_column = nullptr;
    QList<SidebarModelCard *> m_modelCards;
    QList<ScaleChip *> m_scaleChips;
    ToggleSwitch *m_faceSwitch = nullptr;
    QPushButton *m_newProject = nullptr;
};
