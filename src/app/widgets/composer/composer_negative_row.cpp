// The composer's negative prompt row.
#include "widgets/composer/composer_negative_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "services/workspace/composer_state.h"
#include "widgets/common/material_icons.h"

ComposerNegativeRow::ComposerNegativeRow(ComposerState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("ComposerNegativeRow"));
    setAttribute(Qt::WA_StyledBackground);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 4, 6, 4);
    line->setSpacing(8);
    line->addWidget(MaterialIcons::label(QStringLiteral("block"), 16, this, QStringLiteral("danger")));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("ComposerNegativeField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(
        QStringLiteral("Avoid: e.g. blurry, low quality, bad anatomy, deformed hands, duplicate, watermark"));
    m_field->setAccessibleName(QStringLiteral("Negative prompt"));
    line->addWidget(m_field, 1);
    m_clear = new QToolButton(this);
    m_clear->setProperty("role", "icon-button");
    m_clear->setIcon(MaterialIcons::icon(QStringLiteral("close"), 14, ColorRole::muted));
    m_clear->setToolTip(QStringLiteral("Clear negative prompt"));
    m_clear->setAccessibleName(QStringLiteral("Clear negative prompt"));
    m_clear->setFocusPolicy(Qt::StrongFocus);
    line->addWidget(m_clear);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_state)
            m_state->setNegativePromptText(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->setNegativePromptText(QString());
    });
    sync();
}

void ComposerNegativeRow::sync()
{
    if (!m_state)
        return;
    if (m_field->text() != m_state->negativePromptText())
        m_field->setText(m_state->negativePromptText());
    m_clear->setVisible(!m_state->negativePromptText().isEmpty());
}
