// The operations behind a result bubble's buttons and chips.
#pragma once

#include <QObject>
#include <QPointer>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/generation_item.h"

class CloudApiService;
class HomeController;
class QWidget;

// What a result bubble does with its generation: copy the prompts, save the media into
// the Downloads folder, play video and speech, save to the personal cloud library and
// publish. One per bubble; `context` (the bubble) places the notices and dialogs, and
// nothing is shown once it is gone.
class BubbleActions : public QObject
{
    Q_OBJECT
public:
    // Each bubble's limits; tests shrink them. The cloud client is the installed one.
    struct Options
    {
        std::chrono::milliseconds playerStart{5000}; // a player that has not started by then is killed
        std::chrono::milliseconds speechPlayerLimit{std::chrono::minutes(30)}; // longest speech playback
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // `controller` (may be null in tests) keeps the generation's cloud state by id.
    BubbleActions(std::shared_ptr<GenerationItem> item, HomeController *controller, QWidget *context);
    // Kills a running speech player.
    ~BubbleActions() override;

    const std::shared_ptr<GenerationItem> &item() const { return m_item; }
    bool isPlayingAudio() const { return m_isPlayingAudio; }
    bool isSavingToCloud() const { return m_isSavingToCloud; }
    // A publish flow of this bubble is running (a second click then does nothing).
    bool isPublishing() const { return m_isPublishing; }
    // The running speech player, or none.
    QProcess *audioProcess() const { return m_audioProcess; }

    void _copyPrompt();
    void _copyNegative();
    QCoro::Task<void> _downloadImage();
    QCoro::Task<void> _saveVideo();
    QCoro::Task<void> _saveAudio();
    QCoro::Task<void> _playVideo(QString path);
    QCoro::Task<void> _togglePlayAudio(std::optional<QString> path);
    // "Open with System Player" of the speech card.
    void openWithSystemPlayer(std::optional<QString> path);
    QCoro::Task<bool> _handleSaveToCloud(bool silent = false);
    QCoro::Task<void> _handlePublishToGallery();
    void _openGalleryPostUrl(std::optional<QString> cloudId);

    // The chip row under a completed result; it follows changed() by itself.
    QWidget *_buildActionRow(QWidget *parent);

    // A circular white icon button of the output area: runs `action` on a click; the
    // tooltip is its only text and its accessible name.
    static QWidget *_actionButton(const QString &icon, std::function<void()> action, const QString &tooltip,
                                  QWidget *parent = nullptr);

    // The generation's page in the community gallery: the vendor's web origin,
    // "/gallery/" and the id as one percent-encoded path segment. None for an id that
    // cannot be one segment.
    static std::optional<QUrl> galleryPostUrl(const QString &cloudId);

signals:
    // The playing or saving flag, or the record's cloud state, changed: redraw.
    void changed();

private:
    bool contextShown() const { return !m_context.isNull(); }
    void notice(const QString &text, int kind, int durationMs = 4000) const;
    QCoro::Task<void> saveToDownloads(QString source, QString fileName, QString successText, QString failurePrefix);
    QCoro::Task<bool> saveToCloud(bool silent);
    // Looks the save up in the library: true found (the state is written), false not
    // there, none when the library could not be read (the save stays unconfirmed).
    QCoro::Task<std::optional<bool>> confirmSave(QPointer<CloudApiService> service, QString mediaType, QString prompt,
                                                 QString model, QJsonObject settings, bool silent);
    void writeCloudState(const std::function<void(GenerationItem &)> &change);
    void audioEnded(QProcess *process);
    void stopAudio();
    void showStorageFull(const std::optional<QString> &detail);

    std::shared_ptr<GenerationItem> m_item;
    Options m_options;
    QPointer<HomeController> m_controller;
    QPointer<QWidget> m_context;
    bool m_isPlayingAudio = false;
    bool m_isSavingToCloud = false;
    bool m_isPublishing = false;
    QPointer<QProcess> m_audioProcess;
};
