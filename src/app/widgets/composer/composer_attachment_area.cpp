// The composer's attachment cards and try-on slots.
#include "widgets/composer/composer_attachment_area.h"

#include "services/workspace/composer_state.h"
#include "widgets/composer/composer_actions.h"

ComposerAttachmentArea::ComposerAttachmentArea(ComposerState *state, ComposerActions *actions,
                                               QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("composerAttachmentArea"));
}

ComposerAttachmentArea::~ComposerAttachmentArea() = default;
