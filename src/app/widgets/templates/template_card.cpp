// The wide template card shared by the image and video galleries.
#include "widgets/templates/template_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/plain_label.h"
#include "widgets/templates/template_gallery_chrome.h"

namespace {

// Small widgets in a row that wraps onto further lines.
class WrapRow : public QWidget
{
public:
    // Chips are not added through a layout: a widget joins the row simply by being created with it
    // as parent, and place() then finds it among the direct children. The same gap is used between
    // neighbours and between lines.
    explicit WrapRow(int gap, QWidget *parent) : QWidget(parent), m_gap(gap) {}

    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): it computes the height for the asked width without moving a chip, so
    // the parent layout can try widths freely.
    int heightForWidth(int width) const override { return place(width, false); }
    // The height depends on the width, so the hint has to assume one: it pairs a nominal 200
    // pixels with the height the chips need there.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    bool event(QEvent *event) override
    {
        // A chip whose size changed (a restyle, a new font) asks its parent to lay out
        // again: the row places its chips anew, as a fresh row would.
        if (event->type() == QEvent::LayoutRequest) {
            place(width(), true);
            // New chip sizes can change the number of lines and so the row's height; without this
            // the parent layout would keep the old one.
            updateGeometry();
        }
        return QWidget::event(event);
    }

private:
    // Walks the chips from left to right, starting a new line when one would pass the right edge,
    // and returns the height used. With a gap of 4, a width of 150 and chips 60, 80 and 70 wide
    // and 20 high, the first two end at 144, the third would start at 148 and so wraps to y = 24,
    // and the result is 44. Without chips the result is 0. Measuring and placing share this one
    // path, so the reported height always matches the placement.
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QSize size = child->sizeHint();
            // A chip at the start of a line never wraps, even when it is wider than the row;
            // otherwise it would leave an empty line above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + m_gap;
                line = 0;
            }
            // A chip wider than the whole row is cut to the row's width.
            if (apply)
                child->setGeometry(x, y, std::min(size.width(), width), size.height());
            x += size.width() + m_gap;
            // A line is as high as its tallest chip, which sets where the next line starts.
            line = std::max(line, size.height());
        }
        return y + line;
    }
    int m_gap;
};

} // namespace

// Builds the card from top to bottom. `header` must not be null, since it is reparented and used
// at once, and the card owns it from then on. onUse is kept as a member because both the header
// tap and the "Use Template" button call it, while onStartProject lives only in its button's
// handler. Either may be empty.
TemplateCard::TemplateCard(QWidget *header, const Content &content, std::function<void()> onUse,
                           std::function<void()> onStartProject, QWidget *parent)
    : QFrame(parent), m_header(header), m_onUse(std::move(onUse))
{
    setObjectName(QStringLiteral("TemplateCard"));
    setAccessibleName(content.title);
    auto *column = new QVBoxLayout(this);
    // One pixel stays free on each side; resizeEvent() subtracts these same two pixels from the
    // width and the height.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    header->setParent(this);
    header->setCursor(Qt::PointingHandCursor);
    // The header is an arbitrary widget without a click signal of its own, so eventFilter()
    // watches for its mouse releases.
    header->installEventFilter(this);
    column->addWidget(header);

    auto *body = m_body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(8);
    column->addLayout(body, 1);

    // Model badge, ratio chip and the settings.
    auto *modelRow = new QHBoxLayout;
    modelRow->setSpacing(6);
    auto *model = new QFrame(this);
    model->setObjectName(QStringLiteral("TemplateModelBadge"));
    auto *modelLayout = new QHBoxLayout(model);
    modelLayout->setContentsMargins(6, 2, 8, 2);
    modelLayout->setSpacing(3);
    modelLayout->addWidget(MaterialIcons::label(QStringLiteral("bolt"), 12, model, QStringLiteral("danger")));
    // The badge gives way first when the row is short of room, and then ends in "…".
    QLabel *modelName = elidingLabel(content.modelName, {.font = TextRole::noteBold, .parent = model});
    modelName->setProperty("tone", QStringLiteral("danger"));
    modelLayout->addWidget(modelName);
    modelRow->addWidget(model);
    QLabel *ratio = plainLabel(content.aspectRatio, {.font = TextRole::smallStrong, .wrap = false, .parent = this});
    ratio->setProperty("role", QStringLiteral("counter"));
    modelRow->addWidget(ratio);
    modelRow->addStretch(1);
    QLabel *settings = plainLabel(templateSettingsText(content.steps, content.cfg),
                                  {.font = TextRole::note, .wrap = false, .parent = this});
    settings->setObjectName(QStringLiteral("TemplateSettingsText"));
    settings->setProperty("role", QStringLiteral("muted"));
    modelRow->addWidget(settings);
    body->addLayout(modelRow);

    auto *description = new ClampedText(content.description, this);
    description->setObjectName(QStringLiteral("TemplateDescription"));
    description->setProperty("role", QStringLiteral("muted"));
    description->setFont(Typography::font(TextRole::caption));
    description->setMaxLines(2);
    body->addWidget(description);

    // The attachment badge.
    auto *badgeRow = new QHBoxLayout;
    auto *badgeFrame = new QFrame(this);
    badgeFrame->setObjectName(QStringLiteral("TemplateAttachmentBadge"));
    badgeFrame->setProperty("tone", content.badgeTone);
    auto *badgeLayout = new QHBoxLayout(badgeFrame);
    badgeLayout->setContentsMargins(6, 2, 8, 2);
    badgeLayout->setSpacing(4);
    QLabel *badgeIcon = MaterialIcons::label(content.badgeIcon, 13, badgeFrame);
    badgeIcon->setProperty("tone", content.badgeTone);
    badgeLayout->addWidget(badgeIcon);
    m_badge = plainLabel(content.badgeText, {.font = TextRole::noteStrong, .wrap = false, .parent = badgeFrame});
    m_badge->setObjectName(QStringLiteral("TemplateAttachmentText"));
    m_badge->setProperty("tone", content.badgeTone);
    badgeLayout->addWidget(m_badge);
    badgeRow->addWidget(badgeFrame);
    badgeRow->addStretch(1);
    body->addLayout(badgeRow);

    // The prompt preview.
    m_promptBox = new QFrame(this);
    m_promptBox->setObjectName(QStringLiteral("TemplatePromptPreview"));
    auto *promptColumn = new QVBoxLayout(m_promptBox);
    promptColumn->setContentsMargins(10, 6, 10, 8);
    promptColumn->setSpacing(4);
    auto *promptHeader = new QHBoxLayout;
    promptHeader->setSpacing(4);
    promptHeader->addWidget(MaterialIcons::label(QStringLiteral("notes"), 13, m_promptBox, QStringLiteral("muted")));
    QLabel *promptTitle = plainLabel(QStringLiteral("PROMPT PREVIEW"),
                                     {.font = TextRole::smallBadge, .wrap = false, .parent = m_promptBox});
    promptTitle->setProperty("role", QStringLiteral("muted"));
    promptHeader->addWidget(promptTitle);
    promptHeader->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("Copy"), m_promptBox);
    m_copy->setObjectName(QStringLiteral("TemplateCopyLink"));
    m_copy->setProperty("role", QStringLiteral("text-button"));
    m_copy->setIcon(MaterialIcons::icon(QStringLiteral("content_copy"), 12, ColorRole::danger));
    m_copy->setFont(Typography::font(TextRole::noteStrong));
    m_copy->setAccessibleName(QStringLiteral("Copy prompt"));
    m_copy->setCursor(Qt::PointingHandCursor);
    // The handler runs long after the constructor, when `content` may be gone, so it captures its
    // own copy. It copies the whole prompt, not the lines the preview shows.
    const QString prompt = content.prompt;
    connect(m_copy, &QPushButton::clicked, this, [this, prompt] {
        QGuiApplication::clipboard()->setText(prompt);
        BottomNotice::show(this, QStringLiteral("Prompt copied to clipboard!"), ColorRole::accentDeep, 1000);
    });
    promptHeader->addWidget(m_copy);
    promptColumn->addLayout(promptHeader);
    m_prompt = new ClampedText(content.prompt, m_promptBox);
    m_prompt->setObjectName(QStringLiteral("TemplatePromptText"));
    m_prompt->setFont(Typography::font(TextRole::caption));
    m_prompt->setMaxLines(4);
    promptColumn->addWidget(m_prompt);
    promptColumn->addStretch(1);
    // With its height hint ignored, a long prompt does not make the card ask for more height: the
    // box takes what the other rows leave, but no less than the minimum set below.
    m_promptBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // Installed only after m_prompt exists, because the filter uses it on every resize of the box.
    m_promptBox->installEventFilter(this);
    m_promptBox->setMinimumHeight(72);
    body->addWidget(m_promptBox, 1);

    // The first three tags.
    m_tags = new WrapRow(4, this);
    // mid() copes with shorter lists, so a template with one tag gets one chip and one without
    // tags gets an empty row.
    for (const QString &tag : content.tags.mid(0, 3)) {
        QLabel *chip = plainLabel(QStringLiteral("#") + tag,
                                  {.font = TextRole::smallStrong, .wrap = false, .parent = m_tags});
        chip->setProperty("role", QStringLiteral("template-tag"));
    }
    body->addWidget(m_tags);

    // The actions.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_use = new QPushButton(QStringLiteral("Use Template"), this);
    m_use->setObjectName(QStringLiteral("TemplateUseButton"));
    m_use->setProperty("role", QStringLiteral("filled"));
    m_use->setIcon(MaterialIcons::icon(QStringLiteral("tune"), 16, ColorRole::onAccent));
    m_use->setAccessibleName(QStringLiteral("Use Template"));
    m_use->setCursor(Qt::PointingHandCursor);
    m_use->setMinimumHeight(34);
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (m_onUse)
            m_onUse();
    });
    actions->addWidget(m_use, 1);
    m_start = new QToolButton(this);
    m_start->setObjectName(QStringLiteral("TemplateStartProjectButton"));
    m_start->setProperty("role", QStringLiteral("template-outlined-icon"));
    m_start->setIcon(MaterialIcons::icon(QStringLiteral("create_new_folder"), 18, ColorRole::text));
    m_start->setToolTip(QStringLiteral("Start fresh project with this template"));
    m_start->setAccessibleName(QStringLiteral("Start fresh project with this template"));
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->setFixedSize(38, 34);
    connect(m_start, &QToolButton::clicked, this, [onStartProject] {
        if (onStartProject)
            onStartProject();
    });
    actions->addWidget(m_start);
    body->addLayout(actions);
}

// Reads the texts back from the chips, so each entry carries its leading "#" and there are at most
// three.
QStringList TemplateCard::tagTexts() const
{
    QStringList texts;
    for (QLabel *label : m_tags->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts.append(label->text());
    return texts;
}

void TemplateCard::resizeEvent(QResizeEvent *event)
{
    // 16:9 of the width, unless the rows under it would no longer fit the card.
    const int inner = width() - 2;
    // Wrapping text and tags make the body's height depend on its width, so it is asked for the
    // height at the present inner width where the layout supports that.
    const int bodyMinimum = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
    // For a card 402 wide and 420 high whose body needs 220, 16:9 of the inner 400 gives 225, but
    // only 420 - 2 - 220 = 198 is left, so the header gets 198. At a height of 460 there would be
    // 238 left and the full 225 is used. The outer max keeps a very low card from asking for a
    // negative height.
    const int headerHeight = std::max(0, std::min(int(inner * 9.0 / 16.0), height() - 2 - bodyMinimum));
    // Setting a fixed height makes the layout run again, so it is done only when the value
    // changes.
    if (m_header->height() != headerHeight)
        m_header->setFixedHeight(headerHeight);
    QFrame::resizeEvent(event);
}

// Serves the two widgets the constructor registered: the prompt box, whose resizes set the number
// of visible lines, and the header, whose releases count as taps.
bool TemplateCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_promptBox && event->type() == QEvent::Resize) {
        // The prompt shows as many of its four lines as the box has room for.
        const int room = m_promptBox->height() - 34;
        // The line height is estimated as 1.2 times the pixel size, rounded. pixelSize() is -1 for
        // a font set in points, which would come to 0 here, so the lower bound also prevents a
        // division by zero.
        const int line = std::max(1, int(m_prompt->font().pixelSize() * 1.2 + 0.5));
        // With a 12 pixel font a line counts as 14, so a box 72 high has room for 38 / 14 = 2
        // lines. The clamp keeps one line even when the room is negative.
        m_prompt->setMaxLines(std::clamp(room / line, 1, 4));
    }
    // The header goes on receiving the mouse after a press on it, so the release can lie outside;
    // checking its rectangle lets the user cancel a tap by dragging away.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
            if (m_onUse)
                m_onUse();
            // The tap is used up here and does not reach the header's own handling; other releases
            // pass through.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
