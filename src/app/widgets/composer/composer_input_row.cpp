// The composer's prompt field, attach buttons and submit button.
#include "widgets/composer/composer_input_row.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "services/workspace/composer_state.h"
#include "theme/app_style_sheet.h"
#include "widgets/common/material_icons.h"

namespace {

// Sets the tooltip (also the accessible name), the icon colour of the filled state and
// the visibility, each only when it differs.
void follow(QToolButton *button, bool shown, bool filled, const QString &tip)
{
    button->setVisible(shown);
    if (button->toolTip() != tip) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    const QVariant wasFilled = button->property("filled");
    if (!wasFilled.isValid() || wasFilled.toBool() != filled) {
        const QString icon = button->property("glyph").toString();
        button->setIcon(MaterialIcons::icon(icon, 20, filled ? ColorRole::accent : ColorRole::muted));
        AppStyleSheet::setStyleProperty(button, "filled", filled);
    }
}

QString promptHint(const ComposerState &s)
{
    if (s._isTryOnMode())
        return QStringLiteral("Virtual Try-On (FASHN VTON 1.5): Attach person photo + garment photo...");
    if (s._isMiniMaxModel())
        return QStringLiteral(
            "Describe video scene, action, and sounds (e.g. Neon cyberpunk street in rain, sirens & synth audio)...");
    if (s.selectedMode() == QLatin1String("Voice Studio") || s._isVoiceModel()) {
        return s.selectedModel().contains(QLatin1String("Breeze"))
                   ? QStringLiteral("Type what you want Breeze TTS 2 to speak (supports (laugh), (sigh), [\u7b11]...)")
                   : QStringLiteral("Type what you want Chatterbox to speak...");
    }
    return QStringLiteral("Describe your character, prompt, motion style, or lighting...");
}

QString submitLabel(const ComposerState &s)
{
    if (s._isVoiceModel())
        return QStringLiteral("Speak \U0001F399\uFE0F");
    if (s._isVideoModel())
        return QStringLiteral("Animate \U0001F3AC");
    if (s._isTryOnMode())
        return QStringLiteral("Try On \U0001F457");
    return QStringLiteral("Generate \u26A1");
}

} // namespace

ComposerInputRow::ComposerInputRow(ComposerState *state, ComposerCommandRunner run, QWidget *parent)
    : QWidget(parent), m_state(state), m_run(std::move(run))
{
    setObjectName(QStringLiteral("ComposerInputRow"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    m_prompt = new QLineEdit(this);
    m_prompt->setObjectName(QStringLiteral("ComposerPromptField"));
    m_prompt->setAccessibleName(QStringLiteral("Prompt"));
    m_prompt->setMinimumHeight(38);
    line->addWidget(m_prompt, 1);
    connect(m_prompt, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_state)
            m_state->setPromptText(text);
    });
    connect(m_prompt, &QLineEdit::returnPressed, this, [this] { this->run(ComposerCommand::submit); });

    m_garment = addAttachButton(QStringLiteral("checkroom"), "ComposerAttachGarment",
                                ComposerCommand::pickGarmentImage);
    m_voiceClip = addAttachButton(QStringLiteral("mic"), "ComposerAttachVoice", ComposerCommand::pickReferenceAudio);
    m_referenceImage = addAttachButton(QStringLiteral("add_photo_alternate"), "ComposerAttachImage",
                                       ComposerCommand::pickReferenceImage);
    m_endFrame = addAttachButton(QStringLiteral("flag"), "ComposerAttachEndFrame", ComposerCommand::pickEndImage);
    m_drivingVideo = addAttachButton(QStringLiteral("movie"), "ComposerAttachVideo",
                                     ComposerCommand::pickTemplateVideo);
    m_webcam = addAttachButton(QStringLiteral("photo_camera"), "ComposerAttachWebcam",
                               ComposerCommand::openCameraCapture);
    for (QToolButton *button : {m_garment, m_voiceClip, m_referenceImage, m_endFrame, m_drivingVideo, m_webcam})
        line->addWidget(button);

    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("ComposerSubmit"));
    m_submit->setProperty("role", "filled");
    m_submit->setMinimumHeight(36);
    m_submit->setFocusPolicy(Qt::StrongFocus);
    line->addSpacing(4);
    line->addWidget(m_submit);
    connect(m_submit, &QPushButton::clicked, this, [this] { this->run(ComposerCommand::submit); });
    sync();
}

QToolButton *ComposerInputRow::addAttachButton(const QString &icon, const char *name, ComposerCommand command)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", "icon-button");
    button->setProperty("glyph", icon);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(34, 34);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [this, command] { run(command); });
    return button;
}

void ComposerInputRow::run(ComposerCommand command)
{
    if (m_run)
        m_run(command);
}

void ComposerInputRow::sync()
{
    if (!m_state)
        return;
    const ComposerState &s = *m_state;
    if (m_prompt->text() != s.promptText())
        m_prompt->setText(s.promptText());
    const QString hint = promptHint(s);
    if (m_prompt->placeholderText() != hint)
        m_prompt->setPlaceholderText(hint);

    const bool tryOn = s._isTryOnMode();
    const bool hasImage = !s.referenceImage().isEmpty();
    follow(m_garment, tryOn, !s.garment().isEmpty(),
           s.garment().isEmpty() ? QStringLiteral("Attach garment photo (FASHN VTON 1.5)")
                                 : QStringLiteral("Change garment / clothing photo"));
    const QString voiceTip = s.selectedModel().contains(QLatin1String("Breeze"))
                                 ? QStringLiteral("Attach voice reference clip (Breeze Voice Cloning)")
                                 : QStringLiteral("Attach voice reference clip (Chatterbox Cloning)");
    follow(m_voiceClip, true, !s.referenceAudio().isEmpty(),
           s.referenceAudio().isEmpty() ? voiceTip : QStringLiteral("Change voice clone clip"));
    QString imageTip;
    if (hasImage)
        imageTip = tryOn ? QStringLiteral("Change person photo") : QStringLiteral("Change character photo");
    else if (tryOn)
        imageTip = QStringLiteral("Attach person photo to dress");
    else if (s._isMiniMaxModel())
        imageTip = QStringLiteral("Attach first frame photo (MiniMax-H3)");
    else if (s._isWan21Model())
        imageTip = QStringLiteral("Attach first frame photo (Wan 2.1 I2V)");
    else
        imageTip = QStringLiteral("Attach first frame photo (Wan 2.2 / Img2Img)");
    follow(m_referenceImage, true, hasImage, imageTip);
    follow(m_endFrame, s._isWan21FLF2V(), !s.endImage().isEmpty(),
           s.endImage().isEmpty() ? QStringLiteral("Attach end frame photo (Wan 2.1 FLF2V Morph)")
                                  : QStringLiteral("Change end frame photo"));
    follow(m_drivingVideo, true, !s.referenceVideo().isEmpty(),
           s.referenceVideo().isEmpty() ? QStringLiteral("Attach driving video (Wan 2.2 Motion)")
                                        : QStringLiteral("Change motion template video"));
    const bool webcamPhoto = hasImage && s.referenceImage().name.startsWith(QLatin1String("Webcam"));
    follow(m_webcam, true, webcamPhoto,
           webcamPhoto ? QStringLiteral("Change webcam photo") : QStringLiteral("Webcam Photo Capture"));

    const QString label = submitLabel(s);
    if (m_submit->text() != label) {
        m_submit->setText(label);
        m_submit->setAccessibleName(label);
    }
}
