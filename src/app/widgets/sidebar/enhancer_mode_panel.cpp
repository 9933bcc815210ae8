// The side panel's page for enhancer mode: the upscalers, the factor chips and the face-restoration switch.
#include "widgets/sidebar/enhancer_mode_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/color_roles.h"
#include "theme/material_color_scheme.h"
#include "theme/typography.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/focus_ring.h"

// Draws the factor chips by hand and builds the enhancer page around them. The page is put
// together from parts added in order: the first makes the column that the later ones fill, and the
// last brings the model cards up to date and starts following availability changes. Chip clicks
// and the face switch change only the page's own fields, while a usable model tap and the
// new-project button also go out through the callbacks.
ScaleChip::ScaleChip(const QString &label, int value, const QString &caption, QWidget *parent)
    : QAbstractButton(parent), m_value(value), m_caption(caption)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    m_highlight = new AnimatedValue(this, highlightMs);
    setText(label);
    setObjectName(QStringLiteral("PanelScaleChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    // The caption is painted by hand and may be elided, so the accessible description carries it
    // in full.
    setAccessibleDescription(caption);
    // The chip grows with the column's width, while its height stays at the 54 of sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Selection is kept twice: m_selected flips at once, and the highlight travels to 1 or 0 after it.
// The early return lets callers tell every chip its state without restarting the animation of
// those that don't change.
void ScaleChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_highlight->animateTo(selected ? 1.0 : 0.0);
    update();
}

QSize ScaleChip::sizeHint() const
{
    return QSize(120, 54);
}

void ScaleChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the thickest outline: at t = 1 the pen is 1.0 + 0.5 = 1.5 wide, so 0.75
    // falls outside the box and still lands within the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // Plain to selected (the red outline and tint) as the highlight moves.
    const qreal t = m_highlight->value();
    QColor faint = themeColor(ColorRole::chip);
    faint.setAlphaF(faint.alphaF() * 0.5f);
    // An unselected chip shows focus by its border colour alone; a selected one keeps the plain
    // border as the blend's start and gets a ring further down.
    const QColor border = themeColor(hasFocus() && !m_selected ? ColorRole::primary : ColorRole::cardBorder);
    painter.setPen(QPen(lerpColor(border, themeColor(ColorRole::accentDeep), t), 1.0 + 0.5 * t));
    painter.setBrush(lerpColor(faint, themeColor(ColorRole::panelSelectedFill), t));
    painter.drawRoundedRect(box, 10, 10);
    // The selected chip's outline is red already: the focus shows as the studio's ring.
    if (hasFocus() && m_selected)
        FocusRing::paint(painter, QRectF(rect()), 10, themeColor(ColorRole::panelAccentText));
    QFont labelFont = Typography::font(TextRole::cardName);
    QFont captionFont = Typography::font(TextRole::small);
    const int labelHeight = QFontMetrics(labelFont).height();
    const int captionHeight = QFontMetrics(captionFont).height();
    // Centres the two lines with a gap of 2 between them. In a height of 54 with lines of 18 and
    // 14, top is (54 - 18 - 14 - 2) / 2 = 10, the caption starts at 30 and ends at 44, leaving 10
    // below.
    const int top = (height() - labelHeight - captionHeight - 2) / 2;
    painter.setFont(labelFont);
    const QColor ink = m_selected ? themeColor(ColorRole::panelAccentText) : themeColor(ColorRole::text);
    // The palette names the colour the label is drawn in, for whoever reads it (screen
    // readers' colour checks, the contrast test); it changes only with state or theme.
    if (palette().color(foregroundRole()) != ink) {
        // Setting a palette asks for another paint, so it is done only when the ink differs; the
        // paint that follows finds the colours equal and leaves the palette alone.
        QPalette named = palette();
        named.setColor(foregroundRole(), ink);
        setPalette(named);
    }
    // The label's colour blends with the highlight, whereas the caption below switches as soon as
    // m_selected does.
    painter.setPen(lerpColor(themeColor(ColorRole::text), themeColor(ColorRole::panelAccentText), t));
    painter.drawText(QRect(4, top, width() - 8, labelHeight), Qt::AlignCenter, text());
    painter.setFont(captionFont);
    // One colour for label and caption when selected, so the chip's text reads as one.
    painter.setPen(m_selected ? themeColor(ColorRole::panelAccentText) : themeColor(ColorRole::muted));
    painter.drawText(QRect(4, top + labelHeight + 2, width() - 8, captionHeight), Qt::AlignCenter,
                     QFontMetrics(captionFont).elidedText(m_caption, Qt::ElideRight, width() - 8));
}

// The callback parameters have the same names as the members and are moved from in the initialiser
// list, so code in this body must not call them by those names; the lambdas made in build() reach
// the members. build() adds the parts before finishConstruction() is told how to make them.
EnhancerModePanel::EnhancerModePanel(std::function<void()> onCreateNewEnhanceProject,
                                     std::function<void(QString)> onEnhancerModelSelected, QWidget *parent, Build how)
    : ModePage(parent), onCreateNewEnhanceProject(std::move(onCreateNewEnhanceProject)),
      onEnhancerModelSelected(std::move(onEnhancerModelSelected))
{
    setObjectName(QStringLiteral("EnhancerModePanel"));
    build();
    finishConstruction(how);
}

EnhancerModePanel::~EnhancerModePanel() = default;

namespace {
QLabel *engineLabel(const QString &text)
{
    // The letter spacing is set on a local copy of the role's font, so other users of the role
    // keep theirs.
    QLabel *label = plainLabel(text, {.objectName = QStringLiteral("PanelEngineLabel"), .wrap = false});
    QFont font = Typography::font(TextRole::badge);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    return label;
}
} // namespace

// Makes a chip without a parent; the caller must put it in a layout, which gives it one. The chip
// also joins m_scaleChips, through which a click reaches its siblings.
ScaleChip *EnhancerModePanel::_buildScaleChip(const QString &label, int value, const QString &caption)
{
    auto *chip = new ScaleChip(label, value, caption);
    chip->setSelected(_upscaleFactor == value);
    connect(chip, &ScaleChip::clicked, this, [this, value] {
        if (_upscaleFactor == value)
            return;
        _upscaleFactor = value;
        // The list is read at the click, so chips made after this one are included. With 4 chosen,
        // a click on 2 stores 2, then the 4 chip gets false and the 2 chip true.
        for (ScaleChip *other : std::as_const(m_scaleChips))
            other->setSelected(other->value() == _upscaleFactor);
    });
    m_scaleChips.append(chip);
    return chip;
}

// Parts must keep this order: the first sets m_column, which the others use without checking.
void EnhancerModePanel::build()
{
    using namespace ModePanelParts;
    // The header, the new-project button and the engine's heading.
    addPart([this] {
        // A page opened now sees the disk as it is now, not as an earlier page saw it.
        m_availability.refresh();
        m_column = scrollingColumn(this);
        m_column->addWidget(pageHeader(QStringLiteral("auto_fix_high"), QStringLiteral("AI Image Enhancer"),
                                       QStringLiteral("Real-ESRGAN 4× Super-Resolution & Clarity")));
        m_newProject = ModePanelParts::newProjectButton(QStringLiteral("add_photo_alternate"),
                                                        QStringLiteral("New Enhancement"), [this] {
                                                            // Calling an empty std::function throws, so an unset
                                                            // callback is skipped.
                                                            if (onCreateNewEnhanceProject)
                                                                onCreateNewEnhanceProject();
                                                        });
        m_column->addWidget(m_newProject);

        auto *engineRow = new QHBoxLayout;
        engineRow->addWidget(engineLabel(QStringLiteral("ENHANCER ENGINE")));
        engineRow->addStretch(1);
        auto *rrdb = plainLabel(QStringLiteral("RRDBNet 4×"),
                                {.font = TextRole::microBadge, .role = "panel-accent-badge", .wrap = false});
        engineRow->addWidget(rrdb);
        m_column->addSpacing(4);
        m_column->addLayout(engineRow);
    });

    // Each card is a part of its own, so a page made in steps can stop between cards. The lambda
    // keeps the pointer, not a copy, so the catalog's entry must still exist when the part runs.
    for (const ModelEntry *model : ModelCatalog::cards(ModelCardPage::enhancer))
        addPart(
            [this, model] { addModelCard(m_column, m_modelCards, *model, [this](int index) { tapModel(index); }); });

    // The factor chips and the face-restoration switch.
    addPart([this] {
        m_column->addSpacing(4);
        m_column->addWidget(engineLabel(QStringLiteral("UPSCALE SCALE")));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        // Equal stretch factors share the row evenly between the two chips.
        chips->addWidget(
            _buildScaleChip(QStringLiteral("4× Ultra 4K"), 4, QStringLiteral("Highest clarity & super-res")), 1);
        chips->addWidget(_buildScaleChip(QStringLiteral("2× Fast HD"), 2, QStringLiteral("Quick crisp sharpening")), 1);
        m_column->addLayout(chips);

        auto *face = new QFrame;
        face->setObjectName(QStringLiteral("PanelFaceBox"));
        auto *faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(10, 8, 10, 8);
        faceRow->setSpacing(8);
        faceRow->addWidget(
            MaterialIcons::label(QStringLiteral("face_retouching_natural"), 20, face, QStringLiteral("panel-accent")));
        auto *faceTexts = new QVBoxLayout;
        faceTexts->setSpacing(1);
        auto *faceTitle = plainLabel(QStringLiteral("Face Restoration (GFPGAN)"), {.font = TextRole::captionStrong});
        faceTexts->addWidget(faceTitle);
        auto *faceLine = plainLabel(QStringLiteral("Sharpen eyes, skin & facial contours"),
                                    {.font = TextRole::detail, .role = "muted"});
        faceTexts->addWidget(faceLine);
        faceRow->addLayout(faceTexts, 1);
        m_faceSwitch = new ToggleSwitch(face);
        // The stored state is set before the signal is connected, so only later toggles write
        // _faceRestoration.
        m_faceSwitch->setChecked(_faceRestoration);
        m_faceSwitch->setAccessibleName(QStringLiteral("Face Restoration (GFPGAN)"));
        connect(m_faceSwitch, &ToggleSwitch::toggled, this, [this](bool on) { _faceRestoration = on; });
        faceRow->addWidget(m_faceSwitch);
        m_column->addWidget(face);
    });

    // How it works.
    addPart([this] {
        auto *help = new QFrame;
        help->setObjectName(QStringLiteral("PanelHelpBox"));
        auto *helpColumn = new QVBoxLayout(help);
        helpColumn->setContentsMargins(10, 8, 10, 10);
        helpColumn->setSpacing(4);
        auto *helpHead = new QHBoxLayout;
        helpHead->setSpacing(6);
        helpHead->addWidget(MaterialIcons::label(QStringLiteral("lightbulb"), 16, help, QStringLiteral("warning")));
        auto *helpTitle = plainLabel(QStringLiteral("HOW AI ENHANCER WORKS"),
                                     {.font = TextRole::noteBold, .wrap = false});
        helpHead->addWidget(helpTitle, 1);
        helpColumn->addLayout(helpHead);
        auto *helpText = plainLabel(
            QStringLiteral("• Real-ESRGAN operates purely in high-fidelity pixel space without needing a text prompt.\n"
                           "• Upload low-res, compressed, or blurry photos to upscale 4× into crystal-clear detail.\n"
                           "• Great for vintage photos, AI art upscaling, and anime wallpapers."),
            {.font = TextRole::note, .role = "muted", .objectName = QStringLiteral("PanelHelpText")});
        helpColumn->addWidget(helpText);
        m_column->addWidget(help);
        // The stretch takes the spare height and keeps the content at the top; a widget added
        // after it would be pushed to the bottom.
        m_column->addStretch(1);
        // The cards' parts come earlier, so the first update finds them all; changes from then on
        // arrive through followChanges().
        updateCards();
        m_availability.followChanges(this, &EnhancerModePanel::updateCards);
    });
}

// Availability is read again before the cards are set; the chosen model, factor and face switch
// stay as they were.
void EnhancerModePanel::refresh()
{
    m_availability.refresh();
    updateCards();
}

void EnhancerModePanel::updateCards()
{
    // Sets both states on every card from the stored id, so choosing one card also clears the one
    // before. With no cards made yet it does nothing.
    for (SidebarModelCard *card : std::as_const(m_modelCards))
        card->setState(_isModelDownloaded(card->content().id), card->content().id == _selectedEnhancerModel);
}

void EnhancerModePanel::tapModel(int index)
{
    // A null result ends the tap here: the selection stays and the callback isn't called.
    const SidebarModelCard *card = ModePanelParts::usableOnTap(m_modelCards.value(index), this);
    if (!card)
        return;
    // The id is stored and the cards updated before the callback runs, so the workspace finds the
    // page already showing the choice. Unlike the factor chips, tapping the selected model again
    // reports it again.
    _selectedEnhancerModel = card->content().id;
    updateCards();
    if (onEnhancerModelSelected)
        onEnhancerModelSelected(card->content().id);
}
