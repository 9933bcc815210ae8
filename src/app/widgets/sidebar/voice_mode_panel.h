/*
 * Declares the sidebar page for voice mode and the state behind it: the chosen voice model and
 * persona, three voice settings, a simulated sample preview and an optional reference recording.
 * Choices are kept as plain values beside the widgets, and the const getters expose them without
 * allowing a change from outside. The preview is described by a persona id, a second counter and a
 * timer, with previewChanged() announcing its changes. Picking a recording is a coroutine, so that
 * part of the state can change long after the call that began it.
 */
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/image_template.h"
#include "models/video_template.h"
#include "widgets/sidebar/mode_page.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_model_availability.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// One voice persona.
struct VoicePreset
{
    QString id;
    QString name;
    QString gender;
    QString accent;
    QString style;
    QString sample;
    QString icon;
};

// The side panel's page for voice mode: the voice models, the personas with their sample preview and the reference recording for cloning.
class VoiceModePanel : public ModePage
{
    Q_OBJECT
public:
    struct Options
    {
        // The preview's tick: one second of the simulated sample.
        int previewTickMs = 1000;
    };
    // Counted in seconds of the sample, not of real time: at the default tick of 1000 ms the 24
    // seconds last 24 seconds, while a tick of 10 ms would run through them in about 240 ms.
    static constexpr int previewLengthSeconds = 24;

    VoiceModePanel(std::function<void()> onCreateNewVoiceProject, QWidget *parent = nullptr, Build how = Build::now);
    ~VoiceModePanel() override;

    // A workspace change: the lock state of every model card is checked again, in place.
    void refresh() override;

    // Public and replaceable after construction. Calling an empty std::function throws, so code
    // that calls this has to allow for one that was never set.
    std::function<void()> onCreateNewVoiceProject;

    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    static const QList<VoicePreset> &voicePresets();
    // The label a picked file gives an empty label field: the name without its final
    // dot and the letters or digits after it.
    static QString labelFromFileName(const QString &fileName);
    // "<kilobytes> KB" with one decimal.
    static QString kilobytes(qint64 bytes);

    void _togglePreviewPlayback(const QString &presetId);
    void _startPreview(const QString &presetId);
    void _stopPreview();
    // A coroutine: the caller gets control back at the first suspension, and clicks or a workspace
    // change can be handled before it resumes. Values read from the panel before a wait may be out
    // of date after it.
    QCoro::Task<void> _pickAudioForCloning();

    const QString &selectedVoiceModel() const { return _selectedVoiceModel; }
    const QString &selectedVoicePreset() const { return _selectedVoicePreset; }
    // No value means that no persona is being previewed, which an empty string could not tell
    // apart from an empty id. The reference follows later changes, so copy it before starting or
    // stopping a preview.
    const std::optional<QString> &previewingPresetId() const { return _previewingPresetId; }
    int previewSeconds() const { return _previewSeconds; }
    bool isPreviewRunning() const { return _previewTimer.isActive(); }
    double voiceExaggeration() const { return _voiceExaggeration; }
    double voiceSpeed() const { return _voiceSpeed; }
    double voiceCfgWeight() const { return _voiceCfgWeight; }
    // An empty optional means no recording, whereas a present but empty array is a recording of
    // zero bytes.
    const std::optional<QByteArray> &cloneAudioBytes() const { return _cloneAudioBytes; }
    const std::optional<QString> &cloneAudioName() const { return _cloneAudioName; }
    QLineEdit *voiceLabelField() const { return _voiceLabelController; }

    const QList<SidebarModelCard *> &modelCards() const { return m_modelCards; }
    QPushButton *newProjectButton() const { return m_newProject; }
    // The persona cards' parts, by persona id.
    QWidget *presetCard(const QString &id) const;
    QToolButton *playButton(const QString &id) const;
    QString previewStatusText(const QString &id) const;
    QString previewClockText(const QString &id) const;
    int previewBarValue(const QString &id) const;
    QSlider *exaggerationSlider() const { return m_exaggeration; }
    QSlider *speedSlider() const { return m_speed; }
    QSlider *cfgSlider() const { return m_cfg; }
    QString sliderValueText(int index) const;
    QPushButton *selectAudioButton() const { return m_selectAudio; }
    QToolButton *removeAudioButton() const { return m_removeAudio; }
    QString cloneNameText() const;
    QString cloneNameToolTip() const;
    QString cloneSizeText() const;
    QFrame *cloneBox() const { return m_cloneBox; }

    bool _isModelDownloaded(const QString &name) const { return m_availability._isModelDownloaded(name); }

signals:
    // The sample preview started, ticked or stopped.
    void previewChanged();

private:
    // The widgets of one persona card, kept so that a card can be updated in place instead of
    // being rebuilt. The plain pointers own nothing, so copying the struct within a list is
    // harmless.
    struct PresetParts
    {
        QString id;
        QFrame *card = nullptr;
        QLabel *icon = nullptr;
        QLabel *name = nullptr;
        QLabel *radio = nullptr;
        QToolButton *play = nullptr;
        QLabel *status = nullptr;
        QLabel *clock = nullptr;
        QProgressBar *bar = nullptr;
    };

    void build();
    void updateCards();
    void updatePresets();
    void updateSliderTexts();
    void updateCloneBox();
    void tapModel(int index);
    void onTick();
    QWidget *_buildVoicePresetCard(const VoicePreset &preset);
    QWidget *buildSliders();
    QWidget *buildCloneBox();
    // Meant for immediate use: a pointer to a list element goes stale once the list grows or is
    // replaced.
    const PresetParts *parts(const QString &id) const;

    Options m_options;
    SidebarModelAvailability m_availability;
    QString _selectedVoiceModel = ModelCatalog::defaultModel(StudioDefault::voice);
    // Kept as an id rather than a position, so reordering the personas does not change the
    // starting choice, but renaming this id does.
    QString _selectedVoicePreset = QStringLiteral("aurora");
    // The settings are fractions while QSlider holds whole numbers, so a value has to be scaled on
    // its way to and from its slider.
    double _voiceExaggeration = 0.5;
    double _voiceCfgWeight = 0.7;
    double _voiceSpeed = 1.0;
    std::optional<QString> _previewingPresetId;
    int _previewSeconds = 0;
    // A member by value, so it is destroyed with the panel and cannot tick afterwards.
    QTimer _previewTimer;
    // Bytes and name are separate optionals; whoever changes one must change the other, or the
    // name shown belongs to a different recording.
    std::optional<QByteArray> _cloneAudioBytes;
    std::optional<QString> _cloneAudioName;
    QLineEdit *_voiceLabelController = nullptr;

    QVBoxLayout *m_column = nullptr;
    QList<SidebarModelCard *> m_modelCards;
    QList<PresetParts> m_presets;
    QPushButton *m_newProject = nullptr;
    QSlider *m_exaggeration = nullptr;
    QSlider *m_speed = nullptr;
    QSlider *m_cfg = nullptr;
    QList<QLabel *> m_sliderValues;
    QFrame *m_cloneBox = nullptr;
    QLabel *m_cloneIcon = nullptr;
    QStackedWidget *m_clonePages = nullptr;
    QPushButton *m_selectAudio = nullptr;
    QToolButton *m_removeAudio = nullptr;
    QLabel *m_cloneName = nullptr;
    QLabel *m_cloneSize = nullptr;
    bool m_picking = false;
};
