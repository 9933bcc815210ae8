// The side panel's page for voice mode: the voice models, the personas with their sample preview and the reference recording for cloning.
#include "widgets/sidebar/voice_mode_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "platform/file_picker.h"
#include "services/net/start_detached.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/plain_label.h"

namespace {

// A persona card: a tap outside its play button selects the persona.
class PresetCard : public QFrame
{
public:
    // The callback may be empty, so the mouse and the key path both test it before the call.
    // Strong focus lets the card be reached by Tab as well as by click; without it keyPressEvent()
    // would get no keys.
    PresetCard(std::function<void()> onTap, QWidget *parent = nullptr) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press arms the card. The event is accepted because QWidget would otherwise
        // pass it on to the parent, and the release would then not come to this card.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap needs the left button to go down and come up within the card, so dragging off
        // before the release cancels it. The flag is cleared before the callback runs, so one
        // press gives at most one tap.
        const bool wasPressed = m_pressed;
        m_pressed = false;
        if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return, Enter and Space do the same as a tap. Other keys, and these three when there is
        // no callback, go on to QFrame so that a parent can still use them.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && m_onTap) {
            m_onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// Truncated percent of a slider value, immune to the last binary digit (0.57 gives 57).
QString percent(double value)
{
    // In binary, 0.57 * 100 comes out just under 57 and the floor alone would give 56; the added
    // 1e-9 lifts it over. It is far too small to round up a real fraction: 0.579 gives 57.9 and
    // still reads 57%.
    return QString::number(int(std::floor(value * 100.0 + 1e-9))) + QLatin1Char('%');
}

// Pads with a zero up to two digits: 7 gives "07", 25 stays "25". A longer number is not cut.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The ids must be unique: selection, preview and the lookup in parts() all go by id, and the
// lookup stops at the first match. The order here is the order of the cards, as build() adds one
// part for each entry.
const QList<VoicePreset> &VoiceModePanel::voicePresets()
{
    static const QList<VoicePreset> presets{
        {"aurora", "Aurora Lindqvist", "Female", "American (Neutral)",
         QStringLiteral("Warm · Narrative · Professional"),
         "\"Step into the future of creative AI with crystal-clear voice clarity.\"", "record_voice_over"},
        {"marcus", "Marcus Whitfield", "Male", "British (RP)", QStringLiteral("Deep · Documentary · Authoritative"),
         "\"Across the cosmos, every story begins with a single spark of imagination.\"", "mic_external_on"},
        {"elena", "Elena Moretti", "Female", "European / Melodic", QStringLiteral("Smooth · Conversational · Dynamic"),
         "\"Experience seamless translations with natural cadence and tone.\"", "graphic_eq"},
        {"zephyr", "Zephyr Studio", "Non-Binary", "Modern Cinema",
         QStringLiteral("Energetic · Commercial · Expressive"),
         "\"Turn your ideas into broadcast-grade voice productions in seconds.\"", "graphic_eq"},
    };
    return presets;
}

QString VoiceModePanel::labelFromFileName(const QString &fileName)
{
    // The anchor limits the match to the last ending, so "take.final.wav" becomes "take.final".
    // Only letters and digits may follow the dot; a name such as "clip.a-b" stays whole.
    static const QRegularExpression ending(QStringLiteral("\\.[\\p{L}\\p{N}]+$"));
    QString label = fileName;
    label.remove(ending);
    // A name that is nothing but its ending (".wav") keeps it, so the label is never empty.
    return label.isEmpty() ? fileName : label;
}

// Counts 1024 bytes to the KB and keeps one decimal: 1536 bytes give "1.5 KB". The unit never
// changes, so 5242880 bytes read "5120.0 KB".
QString VoiceModePanel::kilobytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// build() hands the page over in parts through addPart(), and finishConstruction() follows it, so
// the parts are registered before `how` is applied.
VoiceModePanel::VoiceModePanel(std::function<void()> onCreateNewVoiceProject, QWidget *parent, Build how)
    : ModePage(parent), onCreateNewVoiceProject(std::move(onCreateNewVoiceProject))
{
    setObjectName(QStringLiteral("VoiceModePanel"));
    _previewTimer.setInterval(m_options.previewTickMs);
    connect(&_previewTimer, &QTimer::timeout, this, &VoiceModePanel::onTick);
    build();
    finishConstruction(how);
}

// The timer is a member: it stops with the panel, so no tick reaches a gone panel.
VoiceModePanel::~VoiceModePanel() = default;

// QTimer takes a new interval even while it runs, so a preview under way goes on at the new pace
// from the second it had reached.
void VoiceModePanel::setOptions(const Options &options)
{
    m_options = options;
    _previewTimer.setInterval(m_options.previewTickMs);
}

// The order of the parts matters. The first sets m_column, which the later ones add to, and the
// last reads widgets that the earlier ones have made. Since a part may need its data after its
// loop round is over, the lambdas capture by value.
void VoiceModePanel::build()
{
    using namespace ModePanelParts;
    // The header, the new-project button and the models' heading.
    addPart([this] {
        // A page opened now sees the disk as it is now, not as an earlier page saw it.
        m_availability.refresh();
        m_column = scrollingColumn(this);
        auto *active = plainLabel(
            QStringLiteral("ACTIVE"),
            {.font = TextRole::microBadge, .objectName = QStringLiteral("PanelActiveBadge"), .wrap = false});
        m_column->addWidget(
            pageHeader(QStringLiteral("record_voice_over"), QStringLiteral("Voice Studio"), QString(), active));
        m_newProject = ModePanelParts::newProjectButton(QStringLiteral("add"), QStringLiteral("New Voice Project"),
                                                        [this] {
                                                            if (onCreateNewVoiceProject)
                                                                onCreateNewVoiceProject();
                                                        });
        m_newProject->setProperty("deep", true);
        m_column->addWidget(m_newProject);
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(QStringLiteral("1. Voice Model")));
    });
    // The pointer to the catalogue entry is captured, not the loop variable. The index that a
    // tapped card reports is what tapModel() looks up in m_modelCards.
    for (const ModelEntry *model : ModelCatalog::cards(ModelCardPage::voice))
        addPart(
            [this, model] { addModelCard(m_column, m_modelCards, *model, [this](int index) { tapModel(index); }); });
    addPart([this] {
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(QStringLiteral("2. Voice Personas & Preview")));
        m_column->addWidget(mutedLine(QStringLiteral("Tap play to preview 20-30s studio audio clips:")));
    });
    for (const VoicePreset &preset : voicePresets())
        addPart([this, preset] { m_column->addWidget(_buildVoicePresetCard(preset)); });
    addPart([this] {
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(QStringLiteral("3. Audio Adjustments")));
        m_column->addWidget(buildSliders());
    });
    addPart([this] {
        m_column->addSpacing(4);
        m_column->addWidget(sectionHeader(QStringLiteral("4. Instant Voice Cloning")));
        m_column->addWidget(buildCloneBox());
        m_column->addStretch(1);
    });
    // The builders leave state-dependent texts and icons blank; this part fills them from the
    // members. It has to come last because updateCloneBox() uses its widgets without a null test.
    // Changes of the models are followed only from here on, when the cards are in place.
    addPart([this] {
        updateCards();
        updatePresets();
        updateSliderTexts();
        updateCloneBox();
        m_availability.followChanges(this, &VoiceModePanel::updateCards);
    });
}

// Creates the widgets of one card and records in m_presets those that change later. Whatever
// depends on selection or playback is left to updatePresets(), so status, clock and play icon stay
// blank until it runs. The recorded pointers own nothing: the widgets belong to the card, and the
// card to the layout's parent once the caller has added it.
QWidget *VoiceModePanel::_buildVoicePresetCard(const VoicePreset &preset)
{
    PresetParts parts;
    parts.id = preset.id;
    // The two lambdas below outlive this call, so they hold their own copy of the id instead of
    // the `preset` reference.
    const QString id = preset.id;
    auto *card = new PresetCard([this, id] {
        // A tap on the selected card changes nothing, so a selection can be moved but not taken
        // back by tapping. The preview is left alone: one persona may play while another is
        // selected.
        if (_selectedVoicePreset == id)
            return;
        _selectedVoicePreset = id;
        updatePresets();
    });
    card->setObjectName(QStringLiteral("voice_preset_card_") + id);
    card->setProperty("role", "panel-preset");
    card->setAccessibleName(preset.name);
    card->setAccessibleDescription(preset.style);
    parts.card = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 9, 10, 9);
    column->setSpacing(7);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    parts.icon = MaterialIcons::label(preset.icon, 17, card);
    parts.icon->setObjectName(QStringLiteral("PanelPresetIcon"));
    parts.icon->setFixedSize(32, 32);
    top->addWidget(parts.icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    parts.name = plainLabel(preset.name, {.font = TextRole::secondary, .wrap = false, .parent = card});
    nameRow->addWidget(parts.name);
    auto *gender = plainLabel(QStringLiteral("(%1)").arg(preset.gender),
                              {.font = TextRole::small, .role = "muted", .wrap = false, .parent = card});
    nameRow->addWidget(gender);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto *style = elidingLabel(preset.style, {.font = TextRole::detail, .role = "muted", .parent = card});
    texts->addWidget(style);
    top->addLayout(texts, 1);
    parts.radio = MaterialIcons::label(QStringLiteral("radio_button_unchecked"), 18, card);
    top->addWidget(parts.radio, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *strip = new QHBoxLayout;
    strip->setSpacing(8);
    parts.play = new QToolButton(card);
    parts.play->setObjectName(QStringLiteral("PanelPlayButton"));
    parts.play->setFixedSize(28, 28);
    parts.play->setIconSize(QSize(16, 16));
    parts.play->setCursor(Qt::PointingHandCursor);
    connect(parts.play, &QToolButton::clicked, this, [this, id] { _togglePreviewPlayback(id); });
    strip->addWidget(parts.play);
    auto *progress = new QVBoxLayout;
    progress->setSpacing(4);
    auto *labels = new QHBoxLayout;
    parts.status = plainLabel(QString(), {.font = TextRole::detail, .wrap = false, .parent = card});
    labels->addWidget(parts.status);
    labels->addStretch(1);
    parts.clock = plainLabel(QString(), {.font = TextRole::detail, .role = "muted", .wrap = false, .parent = card});
    labels->addWidget(parts.clock);
    progress->addLayout(labels);
    parts.bar = new QProgressBar(card);
    parts.bar->setObjectName(QStringLiteral("PanelPreviewBar"));
    // One unit is one second of the sample, so updatePresets() can pass _previewSeconds unscaled.
    parts.bar->setRange(0, previewLengthSeconds);
    parts.bar->setTextVisible(false);
    parts.bar->setFixedHeight(3);
    parts.bar->setAccessibleName(QStringLiteral("Sample progress"));
    progress->addWidget(parts.bar);
    strip->addLayout(progress, 1);
    column->addLayout(strip);

    m_presets.append(parts);
    return card;
}

QWidget *VoiceModePanel::buildSliders()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("PanelSliderBox"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    // Adds one row: name, value text and slider. The value labels are appended in call order and
    // later addressed by index (0 exaggeration, 1 speed, 2 adherence), so a row put between these
    // calls would shift the texts of those after it. Capturing by reference is fine because the
    // lambda is used only within this function.
    auto add = [&](const QString &label, int minimum, int maximum, int value, QSlider **slot) {
        auto *row = new QHBoxLayout;
        auto *name = plainLabel(label, {.font = TextRole::hintMedium, .wrap = false, .parent = box});
        row->addWidget(name);
        row->addStretch(1);
        auto *valueText = plainLabel(QString(), {.font = TextRole::hintBold,
                                                 .objectName = QStringLiteral("PanelSliderValue"),
                                                 .wrap = false,
                                                 .parent = box});
        row->addWidget(valueText);
        m_sliderValues.append(valueText);
        column->addLayout(row);
        auto *slider = new QSlider(Qt::Horizontal, box);
        slider->setObjectName(QStringLiteral("PanelSlider"));
        slider->setRange(minimum, maximum);
        // Set before valueChanged is connected, so building the row neither writes the value back
        // to its member nor refreshes labels that do not exist yet.
        slider->setValue(value);
        slider->setAccessibleName(label);
        column->addWidget(slider);
        *slot = slider;
    };
    // Continuous sliders move in thousandths; the speed in its 15 steps of 0.1.
    add(QStringLiteral("Emotion & Exaggeration"), 0, 1000, int(std::lround(_voiceExaggeration * 1000)),
        &m_exaggeration);
    // Positions 5 to 20 stand for 0.5x to 2.0x: a speed of 1.3 becomes position 13 and reads back
    // as 1.3. Rounding, not truncating, keeps a product just below a whole number from losing a
    // step.
    add(QStringLiteral("Pacing & Speed"), 5, 20, int(std::lround(_voiceSpeed * 10)), &m_speed);
    // The lower end of 100 thousandths keeps this value from going under 10%.
    add(QStringLiteral("Prompt Adherence (CFG)"), 100, 1000, int(std::lround(_voiceCfgWeight * 1000)), &m_cfg);
    // QSlider's default page step of 10 would cross two thirds of this range at one Page key; 1
    // moves it by 0.1x.
    m_speed->setPageStep(1);
    m_speed->setTickInterval(1);
    // Each of the three handlers stores its value before refreshing the texts, because
    // updateSliderTexts() reads the members and not the sliders.
    connect(m_exaggeration, &QSlider::valueChanged, this, [this](int v) {
        _voiceExaggeration = v / 1000.0;
        updateSliderTexts();
    });
    connect(m_speed, &QSlider::valueChanged, this, [this](int v) {
        _voiceSpeed = v / 10.0;
        updateSliderTexts();
    });
    connect(m_cfg, &QSlider::valueChanged, this, [this](int v) {
        _voiceCfgWeight = v / 1000.0;
        updateSliderTexts();
    });
    return box;
}

QWidget *VoiceModePanel::buildCloneBox()
{
    m_cloneBox = new QFrame;
    m_cloneBox->setObjectName(QStringLiteral("PanelCloneBox"));
    auto *column = new QVBoxLayout(m_cloneBox);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    m_cloneIcon = MaterialIcons::label(QStringLiteral("cloud_upload"), 18, m_cloneBox, QStringLiteral("panel-accent"));
    head->addWidget(m_cloneIcon);
    auto *title = plainLabel(QStringLiteral("Clone Any Speaker Voice"),
                             {.font = TextRole::cardName, .wrap = false, .parent = m_cloneBox});
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addWidget(ModePanelParts::mutedLine(QStringLiteral(
        "Upload a 5-30 second clear audio clip (WAV/MP3). Zero-shot clone will mimic timbre, pitch, and accent.")));

    // Page 0 offers the file button and page 1 shows the loaded clip. updateCloneBox() picks them
    // by these numbers, so they must be added in this order.
    m_clonePages = new QStackedWidget(m_cloneBox);
    m_selectAudio = new QPushButton(QStringLiteral("Select Audio File (.wav, .mp3)"));
    m_selectAudio->setObjectName(QStringLiteral("PanelSelectAudio"));
    m_selectAudio->setIcon(MaterialIcons::icon(QStringLiteral("upload"), 16, ColorRole::panelAccentText));
    m_selectAudio->setCursor(Qt::PointingHandCursor);
    m_selectAudio->setAccessibleName(m_selectAudio->text());
    // A clicked signal cannot wait for a coroutine, so the task is started detached. Clicks that
    // come while one is still running end at its m_picking test.
    connect(m_selectAudio, &QPushButton::clicked, this,
            [this] { startDetached(_pickAudioForCloning(), "VoiceModePanel", "Picking a voice clip"); });
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(m_selectAudio);
    m_clonePages->addWidget(emptyPage);

    auto *loadedPage = new QWidget;
    auto *loadedColumn = new QVBoxLayout(loadedPage);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    loadedColumn->setSpacing(8);
    auto *loadedRow = new QFrame(loadedPage);
    loadedRow->setObjectName(QStringLiteral("PanelCloneLoaded"));
    auto *row = new QHBoxLayout(loadedRow);
    row->setContentsMargins(8, 6, 4, 6);
    row->setSpacing(8);
    row->addWidget(MaterialIcons::label(QStringLiteral("audiotrack"), 18, loadedRow, QStringLiteral("success")));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_cloneName = plainLabel(QString(), {.font = TextRole::captionStrong, .wrap = false, .parent = loadedRow});
    // With its width ignored by the layout, a long file name is cut off instead of widening the
    // panel, and the 40 pixels keep a part of it in view. updateCloneBox() puts the whole name in
    // the tooltip.
    m_cloneName->setMinimumWidth(40);
    m_cloneName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_cloneName);
    m_cloneSize = plainLabel(QString(),
                             {.font = TextRole::detail, .tone = "success", .wrap = false, .parent = loadedRow});
    names->addWidget(m_cloneSize);
    row->addLayout(names, 1);
    m_removeAudio = new QToolButton(loadedRow);
    m_removeAudio->setProperty("role", "icon-button");
    m_removeAudio->setIcon(MaterialIcons::icon(QStringLiteral("close"), 16, ColorRole::muted));
    m_removeAudio->setToolTip(QStringLiteral("Remove uploaded sample"));
    m_removeAudio->setAccessibleName(QStringLiteral("Remove uploaded sample"));
    m_removeAudio->setCursor(Qt::PointingHandCursor);
    // The bytes alone decide whether a clip counts as loaded, so resetting them is what brings the
    // file button back. The name goes with them, as the two describe one clip.
    connect(m_removeAudio, &QToolButton::clicked, this, [this] {
        _cloneAudioBytes.reset();
        _cloneAudioName.reset();
        updateCloneBox();
    });
    row->addWidget(m_removeAudio, 0, Qt::AlignVCenter);
    loadedColumn->addWidget(loadedRow);
    _voiceLabelController = new QLineEdit(loadedPage);
    _voiceLabelController->setObjectName(QStringLiteral("PanelVoiceLabel"));
    _voiceLabelController->setPlaceholderText(QStringLiteral("Custom Voice Label"));
    _voiceLabelController->setAccessibleName(QStringLiteral("Custom Voice Label"));
    loadedColumn->addWidget(_voiceLabelController);
    m_clonePages->addWidget(loadedPage);
    column->addWidget(m_clonePages);
    return m_cloneBox;
}

// The availability comes first, so that the locks are drawn from its new state.
void VoiceModePanel::refresh()
{
    m_availability.refresh();
    updateCards();
}

void VoiceModePanel::updateCards()
{
    for (SidebarModelCard *card : std::as_const(m_modelCards)) {
        const auto &content = card->content();
        // A card with a download control asks for its files (both Chatterbox cards for
        // their one download); the cloud-only card for its title.
        const QString tested = content.downloadId.isEmpty() ? content.name : content.downloadId;
        // The lock follows the tested id or title, but the highlight follows the title alone. Two
        // cards that share one download therefore unlock together, while only the chosen one is
        // highlighted.
        card->setState(_isModelDownloaded(tested), content.name == _selectedVoiceModel);
    }
}

void VoiceModePanel::tapModel(int index)
{
    // value() gives a null pointer for an index outside the list where operator[] would not be
    // allowed. A null result from the check leaves the selection as it was.
    const SidebarModelCard *card = ModePanelParts::usableOnTap(m_modelCards.value(index), this);
    if (!card)
        return;
    _selectedVoiceModel = card->content().name;
    updateCards();
}

// Redraws every card from _selectedVoicePreset, _previewingPresetId and _previewSeconds, so
// callers set these first. Going through all cards is also what turns the previously selected or
// playing one back, since nobody keeps track of which it was.
void VoiceModePanel::updatePresets()
{
    for (const PresetParts &parts : std::as_const(m_presets)) {
        const bool selected = _selectedVoicePreset == parts.id;
        // When nothing plays the optional is empty and equals no id, so every card falls to its
        // idle texts.
        const bool playing = _previewingPresetId == parts.id;
        AppStyleSheet::setStyleProperty(parts.card, "selected", selected);
        AppStyleSheet::setStyleProperty(parts.icon, "selected", selected);
        // Works on a copy of the label's font, so only the weight changes and the family and size
        // of its text role remain.
        QFont nameFont = parts.name->font();
        nameFont.setBold(selected);
        parts.name->setFont(nameFont);
        parts.radio->setText(selected ? QStringLiteral("radio_button_checked")
                                      : QStringLiteral("radio_button_unchecked"));
        AppStyleSheet::setStyleProperty(parts.radio, "tone", selected ? "panel-accent" : "muted");
        AppStyleSheet::setStyleProperty(parts.play, "playing", playing);
        parts.play->setIcon(MaterialIcons::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), 16,
                                                playing ? ColorRole::onAccent : ColorRole::text));
        parts.play->setAccessibleName(playing ? QStringLiteral("Stop sample of %1").arg(parts.name->text())
                                              : QStringLiteral("Play sample of %1").arg(parts.name->text()));
        parts.play->setToolTip(parts.play->accessibleName());
        parts.status->setText(
            playing ? QStringLiteral("Playing Sample (%1s / %2s)").arg(_previewSeconds).arg(previewLengthSeconds)
                    : QStringLiteral("%1s Audio Sample").arg(previewLengthSeconds));
        AppStyleSheet::setStyleProperty(parts.status, "playing", playing);
        // At second 7 the clock starts with "0:07". The minute is a fixed 0 and the length is not
        // padded, so the text is right only for a previewLengthSeconds from 10 to 59.
        parts.clock->setText(
            playing ? QStringLiteral("0:%1 / 0:%2").arg(twoDigits(_previewSeconds)).arg(previewLengthSeconds)
                    : QStringLiteral("0:00 / 0:%1").arg(previewLengthSeconds));
        parts.bar->setValue(playing ? _previewSeconds : 0);
    }
}

void VoiceModePanel::updateSliderTexts()
{
    // The labels exist only after buildSliders(); until then the call does nothing, so the fixed
    // indexes below stay within the list.
    if (m_sliderValues.size() < 3)
        return;
    m_sliderValues[0]->setText(percent(_voiceExaggeration));
    // The fixed format keeps the decimal of whole speeds: 1.0 reads "1.0x", not "1x".
    m_sliderValues[1]->setText(QString::number(_voiceSpeed, 'f', 1) + QLatin1Char('x'));
    m_sliderValues[2]->setText(percent(_voiceCfgWeight));
}

// The index follows the order of the rows in buildSliders(); one outside the list gives an empty
// string.
QString VoiceModePanel::sliderValueText(int index) const
{
    return index >= 0 && index < m_sliderValues.size() ? m_sliderValues[index]->text() : QString();
}

void VoiceModePanel::updateCloneBox()
{
    const bool loaded = _cloneAudioBytes.has_value();
    AppStyleSheet::setStyleProperty(m_cloneBox, "loaded", loaded);
    AppStyleSheet::setStyleProperty(m_cloneIcon, "tone", loaded ? "success" : "panel-accent");
    m_clonePages->setCurrentIndex(loaded ? 1 : 0);
    // Without a clip the labels on page 1 keep their last texts, out of sight. cloneNameText() and
    // cloneSizeText() therefore test the bytes before they read a label.
    if (loaded) {
        // The fallback serves bytes that have no name; a picked file sets both.
        const QString name = _cloneAudioName.value_or(QStringLiteral("Reference Audio"));
        m_cloneName->setText(name);
        setPlainToolTip(m_cloneName, name);
        m_cloneSize->setText(kilobytes(_cloneAudioBytes->size()) + QStringLiteral(" · Ready for inference"));
    }
}

QString VoiceModePanel::cloneNameText() const
{
    return _cloneAudioBytes ? m_cloneName->text() : QString();
}

QString VoiceModePanel::cloneNameToolTip() const
{
    return m_cloneName->toolTip();
}

QString VoiceModePanel::cloneSizeText() const
{
    return _cloneAudioBytes ? m_cloneSize->text() : QString();
}

// The result points into m_presets, so it holds only until that list changes. An unknown id gives
// null, which the accessors below turn into a null widget, an empty string or -1.
const VoiceModePanel::PresetParts *VoiceModePanel::parts(const QString &id) const
{
    for (const PresetParts &entry : m_presets) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QWidget *VoiceModePanel::presetCard(const QString &id) const
{
    const PresetParts *entry = parts(id);
    return entry ? entry->card : nullptr;
}

QToolButton *VoiceModePanel::playButton(const QString &id) const
{
    const PresetParts *entry = parts(id);
    return entry ? entry->play : nullptr;
}

QString VoiceModePanel::previewStatusText(const QString &id) const
{
    const PresetParts *entry = parts(id);
    return entry ? entry->status->text() : QString();
}

QString VoiceModePanel::previewClockText(const QString &id) const
{
    const PresetParts *entry = parts(id);
    return entry ? entry->clock->text() : QString();
}

// An unknown id gives -1 because 0 is a real value, that of an idle card.
int VoiceModePanel::previewBarValue(const QString &id) const
{
    const PresetParts *entry = parts(id);
    return entry ? entry->bar->value() : -1;
}

// At most one persona plays. A tap on the playing one stops it; a tap on another moves the preview
// there directly, without passing through _stopPreview().
void VoiceModePanel::_togglePreviewPlayback(const QString &presetId)
{
    if (_previewingPresetId == presetId)
        _stopPreview();
    else
        _startPreview(presetId);
}

void VoiceModePanel::_startPreview(const QString &presetId)
{
    _previewTimer.stop();
    _previewingPresetId = presetId;
    // Coming straight from another persona, the count still holds that one's seconds; the reset
    // makes the new card begin at 0. The redraw below also returns the former card to idle.
    _previewSeconds = 0;
    updatePresets();
    _previewTimer.start(m_options.previewTickMs);
    emit previewChanged();
}

// The state is cleared before the redraw and the signal, so whoever handles previewChanged()
// already finds the preview idle.
void VoiceModePanel::_stopPreview()
{
    _previewTimer.stop();
    _previewingPresetId.reset();
    _previewSeconds = 0;
    updatePresets();
    emit previewChanged();
}

void VoiceModePanel::onTick()
{
    // The full bar stays for one interval before the card goes idle. With a length of 3, the first
    // three ticks would show 1, 2 and 3, and the fourth would stop the preview.
    if (_previewSeconds < previewLengthSeconds) {
        ++_previewSeconds;
        updatePresets();
        emit previewChanged();
    } else {
        _stopPreview();
    }
}

// Waits twice, for the dialog and for the read, and the panel may be destroyed during either.
// After each wait `self` is tested before a member is touched. While the panel lives, every way
// out past the first test must clear m_picking, or the button would stay dead.
QCoro::Task<void> VoiceModePanel::_pickAudioForCloning()
{
    if (m_picking)
        co_return;
    m_picking = true;
    // Taken before the first wait; a QPointer turns null by itself when the panel is destroyed,
    // which `this` cannot show.
    QPointer<VoiceModePanel> self(this);
    QString error;
    try {
        // Built before the co_await: a braced temporary inside it is destroyed twice by GCC 12.
        const QStringList extensions{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ogg"),
                                     QStringLiteral("flac"), QStringLiteral("m4a")};
        const QList<FilePicker::PickedFile> files = co_await FilePicker::pickFiles(extensions);
        if (!self)
            co_return;
        // Nothing was picked: the clip loaded before stays and no notice appears. This return
        // skips the common end, so it clears the flag itself.
        if (files.isEmpty()) {
            m_picking = false;
            co_return;
        }
        const FilePicker::PickedFile file = files.first();
        // Read whole, but never more than the voice-clip cap.
        const FilePicker::ReadOutcome outcome = co_await FilePicker::readCapped(file.path, FilePicker::audioCap);
        if (!self)
            co_return;
        if (outcome.ok()) {
            // The members change only after a successful read, so a failed one keeps the former
            // clip. Both are set before updateCloneBox(), which draws from them.
            _cloneAudioBytes = outcome.bytes;
            _cloneAudioName = file.name;
            // A label that already has text is kept; only one that is empty or all spaces is
            // filled from the file name.
            if (_voiceLabelController->text().trimmed().isEmpty())
                _voiceLabelController->setText(labelFromFileName(file.name));
            updateCloneBox();
            BottomNotice::show(
                this,
                QStringLiteral("Audio loaded for cloning: %1 (%2)").arg(file.name, kilobytes(outcome.bytes.size())),
                ColorRole::accountNoticeSuccess);
        } else {
            // Kept for the end of the function, so a failed read and an exception share one notice
            // and both clear m_picking.
            error = outcome.error;
        }
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        // Must not be empty, because the notice at the end appears only when there is an error
        // text.
        error = QStringLiteral("unknown error");
    }
    // Tested once more because an exception can come out of a wait after the panel is gone. The
    // handlers above write only the local `error`, so they need no test.
    if (!self)
        co_return;
    m_picking = false;
    if (!error.isEmpty())
        BottomNotice::show(this, QStringLiteral("Failed to load audio: ") + error, ColorRole::accentDeep);
}
