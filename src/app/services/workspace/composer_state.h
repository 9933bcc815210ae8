#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "models/available_model_info.h"
#include "models/model_catalog.h"
#include "services/studio_services.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/composer_submit.h"

class ApiService;
class ModelPresence;
struct CameraCaptureResult;
struct ImageTemplate;
struct VideoTemplate;

// The kind of a composer toast (the application toast's types).
enum class ComposerToastType { error, success, info };

// One attached file: its bytes, file name and Base64 text, set and cleared together.
struct ComposerAttachment
{
    QByteArray bytes;
    QString name;
    QString base64;

    bool isEmpty() const { return bytes.isNull(); }
    bool operator==(const ComposerAttachment &) const = default;

    // The triple of a picked file: standard Base64 with padding and without line breaks,
    // encoded on a worker thread when the file is large.
    static QCoro::Task<ComposerAttachment> fromBytes(QByteArray bytes, QString name);
};

// The composer's state without its widgets: mode and model, the texts, the options and
// tuning values, the attachments and the engine's model list, with the rules that
// change them. Views draw it and forward the user's actions to its methods; every
// operation that changes what is drawn ends with one changed().
class ComposerState : public QObject
{
    Q_OBJECT
public:
    // The studio tabs the composer follows ("image", "video", "voice", "enhancer"); none
    // on the history tab.
    using StudioTab = std::optional<QString>;

    // Starts the first model list load, listens to download records (through the
    // presence cache of `services`) and follows `studioTab` once the event loop has turned.
    explicit ComposerState(ApiService *apiService, StudioTab studioTab = std::nullopt,
                           const StudioServices &services = StudioServices::current(), QObject *parent = nullptr);
    ~ComposerState() override;

    // --- fields ------------------------------------------------------------------
    const QString &promptText() const { return m_promptText; }
    const QString &negativePromptText() const { return m_negativePromptText; }
    const QString &instructionText() const { return m_instructionText; }
    const QString &refText() const { return m_refText; }
    bool showNegativePrompt() const { return m_showNegativePrompt; }
    const std::optional<QString> &templateNotice() const { return m_templateNotice; }
    int upscaleScale() const { return m_upscaleScale; }
    bool faceEnhance() const { return m_faceEnhance; }
    const ComposerAttachment &referenceImage() const { return m_referenceImage; }
    const ComposerAttachment &endImage() const { return m_endImage; }
    const ComposerAttachment &garment() const { return m_garment; }
    const QString &tryonCategory() const { return m_tryonCategory; }
    const QString &garmentPhotoType() const { return m_garmentPhotoType; }
    const ComposerAttachment &referenceVideo() const { return m_referenceVideo; }
    const QByteArray &videoFirstFrameBytes() const { return m_videoFirstFrameBytes; }
    const ComposerAttachment &referenceAudio() const { return m_referenceAudio; }
    double strength() const { return m_strength; }
    bool showTuning() const { return m_showTuning; }
    qint64 steps() const { return m_steps; }
    double guidanceScale() const { return m_guidanceScale; }
    double exaggeration() const { return m_exaggeration; }
    const QString &language() const { return m_language; }
    const QString &aspectRatio() const { return m_aspectRatio; }
    const QString &selectedModel() const { return m_selectedModel; }
    const QString &selectedMode() const { return m_selectedMode; }
    // The engine's model list, under each entry's label and under its id.
    const QMap<QString, AvailableModelInfo> &availableModels() const { return m_availableModels; }
    const StudioTab &studioTab() const { return m_studioTab; }

    // --- plain edits from the controls (each one changed() when the value differs) --
    void setPromptText(const QString &text);
    void setNegativePromptText(const QString &text);
    void setInstructionText(const QString &text);
    void setRefText(const QString &text);
    void setShowNegativePrompt(bool shown);
    void setShowTuning(bool shown);
    void setTemplateNotice(const std::optional<QString> &notice);
    void setUpscaleScale(int scale);
    void setFaceEnhance(bool enabled);
    void setTryonCategory(const QString &category);
    void setGarmentPhotoType(const QString &photoType);
    void setStrength(double strength);
    void setSteps(qint64 steps);
    void setGuidanceScale(double guidanceScale);
    void setExaggeration(double exaggeration);
    void setLanguage(const QString &language);
    void setAspectRatio(const QString &aspectRatio);
    // An attachment slot's whole content (the pickers and the webcam fill them).
    void setReferenceImage(const ComposerAttachment &attachment);
    void setEndImage(const ComposerAttachment &attachment);
    void setGarment(const ComposerAttachment &attachment);
    void setReferenceVideo(const ComposerAttachment &attachment, const QByteArray &firstFrame);
    void setReferenceAudio(const ComposerAttachment &attachment);

    // --- model lists and kinds ---------------------------------------------------
    static const QList<MenuOption> &_modelsForMode(const QString &mode);
    const QList<MenuOption> &_currentModeModels() const { return _modelsForMode(m_selectedMode); }
    bool _isWan21T2V() const;
    bool _isWan21I2V() const;
    bool _isWan21FLF2V() const;
    bool _isWan21Model() const;
    bool _isMiniMaxModel() const;
    bool _isVideoModel() const;
    bool _isVoiceModel() const;
    bool _isTryOnModel() const;
    bool _isTryOnMode() const;
    bool _isEnhancerModel() const;
    // What the catalogue says of the selected model.
    ModelTraits _traits() const;
    // The engine call a submission of the selected model makes: decided here and
    // carried by the submission.
    GenerationKind _generationKind() const;

    // --- the home screen's operations ----------------------------------------------
    // Keeps the model when the mode lists it, else its first model; then the model's
    // defaults. Once the engine's list is in, as chooseMode: a model that runs.
    void setMode(const QString &mode);
    void setImageModel(const QString &modelName);
    void setVideoModel(const QString &modelName);
    void setVoiceModel(const QString &modelName);
    void setEnhancerModel(const QString &modelName);
    // Fill the composer from a template, or toast when its model is not available.
    void applyImageTemplate(const ImageTemplate &imageTemplate);
    void applyVideoTemplate(const VideoTemplate &videoTemplate);
    bool modeBelongsToTab(const StudioTab &tab) const;
    void applyStudioTab(const StudioTab &tab);
    // The side panel's tab; a different one than before runs applyStudioTab.
    void setStudioTab(const StudioTab &tab);
    // The model runs: on the engine (downloaded or active, under its name, its id or
    // its repository id) or from the local disk.
    bool isModelAvailable(const QString &modelName) const;
    // Empties the texts, closes the negative prompt row, empties the photo, the end frame
    // and the garment, and drops the template notice; the driving video, the voice clip,
    // the strength and everything else stay.
    void clearInputs();
    // A request the workspace could not start comes back: its prompt and negative
    // prompt fill the fields again while the user has typed nothing new, and each of its
    // attachments its slot while the user has attached nothing new there.
    void restoreRefused(const PromptSubmission &submission);
    // Checks the disk again and starts a model list reload without waiting; for the
    // home screen after a mode switch or a health tick, and for the model menu when it
    // opens.
    void refreshModels();
    // Reloads availableModels from the engine; an empty answer keeps the old list.
    QCoro::Task<void> _fetchAvailableModels();

    // --- the composer's own menus ------------------------------------------------------
    // The mode menu: the model stays when the mode lists it and it is available, else
    // the first available one (the first one when none is); then its defaults.
    void chooseMode(const QString &mode);
    // The model menu: selects an available model with its defaults, else toasts.
    void chooseModel(const QString &modelName);

    // --- attachments and submit -------------------------------------------------------
    // A picked or captured person photo; drops the template notice of the image-to-video
    // model, whose notice asks for exactly this photo.
    void attachReferenceImage(const ComposerAttachment &attachment);
    // A driving video with its first frame (empty when none could be made): switches to
    // the motion default model (the character animation) in "Motion Animate" with that
    // model's steps and guidance (4 and 1.0).
    // A webcam capture that succeeded with a photo becomes the person photo, named
    // "Webcam: <file name>", with the capture's own Base64 text when it sent one; false
    // (and nothing changes) for any other outcome.
    bool attachWebcamCapture(const CameraCaptureResult &capture);
    void attachTemplateVideo(const ComposerAttachment &attachment, const QByteArray &firstFrame);
    // A voice clip: outside "Voice Studio" also selects that mode with the voice default
    // model, "Chatterbox TTS" (without its defaults).
    void attachReferenceAudio(const ComposerAttachment &attachment);
    // Empties the person photo; the image card's remove also puts the strength back to
    // 0.65, the try-on slot's and the enhancer's keep it.
    void removeReferenceImage(bool resetStrength);
    void removeGarment();
    // Empties the driving video and its first frame.
    void removeReferenceVideo();
    void removeReferenceAudio();

    // Checks the inputs of the current mode (the enhancer's when an upscaler applies)
    // and, when they pass, resets the composer for the next request (texts,
    // attachments, the negative row and the strength, 0.65) and emits submitted().
    // Returns what the press came to, so that the view can show a refusal.
    ComposerSubmitOutcome _submit();
    // Checks the upscaler and the source photo and emits the enhancement request;
    // nothing is reset, the source photo stays attached.
    ComposerSubmitOutcome _submitEnhancer();
    // The prompt sent when the trimmed prompt is empty.
    QString _defaultPrompt() const;

    // Sets the model's default steps, guidance and exaggeration; the operation that
    // calls it emits changed().
    void _applyModelDefaults(const QString &modelName);

signals:
    // The state changed: redraw.
    void changed();
    // A toast for the user.
    void toast(const QString &message, ComposerToastType type);
    // A submit passed its checks: the request for the workspace, after the reset.
    void submitted(const PromptSubmission &submission);

private:
    void startFetch();
    std::optional<ComposerValidation> _validateInputs() const;
    PromptSubmission _submission(const QString &prompt) const;
    void _resetAfterSubmit();
    template<typename T>
    void assign(T &field, const T &value);

    QPointer<ApiService> m_apiService;
    QPointer<ModelPresence> m_presence;
    StudioTab m_studioTab;
    quint64 m_fetchSequence = 0;   // the newest started reload
    quint64 m_appliedSequence = 0; // the newest reload whose answer was applied

    QString m_promptText;
    QString m_negativePromptText;
    QString m_instructionText;
    QString m_refText;
    bool m_showNegativePrompt = false;
    std::optional<QString> m_templateNotice;
    int m_upscaleScale = 4;
    bool m_faceEnhance = true;
    ComposerAttachment m_referenceImage;
    // The reference image is the enhancer's picture to upscale: another studio tab drops it.
    bool m_referenceForEnhancer = false;
    ComposerAttachment m_endImage;
    ComposerAttachment m_garment;
    QString m_tryonCategory = QStringLiteral("tops");
    QString m_garmentPhotoType = QStringLiteral("model");
    ComposerAttachment m_referenceVideo;
    QByteArray m_videoFirstFrameBytes;
    ComposerAttachment m_referenceAudio;
    double m_strength = 0.65;
    bool m_showTuning = false;
    qint64 m_steps = 16;
    double m_guidanceScale = 3.5;
    double m_exaggeration = 0.5;
    QString m_language = QStringLiteral("en");
    QString m_aspectRatio = QStringLiteral("9:16");
    QString m_selectedModel = ModelCatalog::defaultModel(StudioDefault::motion);
    QString m_selectedMode = QStringLiteral("Motion Animate");
    QMap<QString, AvailableModelInfo> m_availableModels;
};
