#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/generation_item.h"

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
    // `controller` (may be null in tests) keeps the generation's cloud state by id.
    BubbleActions(std::shared_ptr<GenerationItem> item, HomeController *controller,
                  QWidget *context);
    // Kills a running speech player.
    ~BubbleActions() override;

    const std::shared_ptr<GenerationItem> &item() const { return m_item; }
    bool isPlayingAudio() const { return m_isPlayingAudio; }
    bool isSavingToCloud() const { return m_isSavingToCloud; }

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

signals:
    // The playing or saving flag, or the record's cloud state, changed: redraw.
    void changed();

private:
    std::shared_ptr<GenerationItem> m_item;
    QPointer<HomeController> m_controller;
    QPointer<QWidget> m_context;
    bool m_isPlayingAudio = false;
    bool m_isSavingToCloud = false;
};
