// The creations feed of the current project.
#include "widgets/feed/generation_feed.h"

#include "services/workspace/home_controller.h"

GenerationFeed::GenerationFeed(HomeController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("generationFeed"));
}

GenerationFeed::~GenerationFeed() = default;
