// What a result bubble does with its generation.
#include "widgets/feed/bubble_actions.h"

#include <QWidget>

#include "services/workspace/home_controller.h"

BubbleActions::BubbleActions(std::shared_ptr<GenerationItem> item, HomeController *controller,
                             QWidget *context)
    : QObject(context)
    , m_item(std::move(item))
    , m_controller(controller)
    , m_context(context)
{
}

BubbleActions::~BubbleActions() = default;

void BubbleActions::_copyPrompt() {}
void BubbleActions::_copyNegative() {}
QCoro::Task<void> BubbleActions::_downloadImage() { co_return; }
QCoro::Task<void> BubbleActions::_saveVideo() { co_return; }
QCoro::Task<void> BubbleActions::_saveAudio() { co_return; }
QCoro::Task<void> BubbleActions::_playVideo(QString) { co_return; }
QCoro::Task<void> BubbleActions::_togglePlayAudio(std::optional<QString>) { co_return; }
void BubbleActions::openWithSystemPlayer(std::optional<QString>) {}
QCoro::Task<bool> BubbleActions::_handleSaveToCloud(bool) { co_return false; }
QCoro::Task<void> BubbleActions::_handlePublishToGallery() { co_return; }
void BubbleActions::_openGalleryPostUrl(std::optional<QString>) {}
QWidget *BubbleActions::_buildActionRow(QWidget *parent) { return new QWidget(parent); }
