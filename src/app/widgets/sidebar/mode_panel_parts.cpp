// Pieces the four mode pages of the side panel share.
#include "widgets/sidebar/mode_panel_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/soft_shadow.h"
#include "widgets/common/state_paint.h"
#include "widgets/downloads/model_download_button.h"
#include "widgets/common/focus_ring.h"

namespace ModePanelParts {

// The capitals go into the text itself, so the label holds the upper-case form rather than the
// string that was passed in.
QLabel *sectionHeader(const QString &label)
{
    return plainLabel(label.toUpper(),
                      {.font = TextRole::noteBold, .objectName = QStringLiteral("PanelSectionHeader"), .wrap = false});
}

QLabel *mutedLine(const QString &text)
{
    return plainLabel(text, {.font = TextRole::hint, .objectName = QStringLiteral("PanelMutedLine")});
}

// The header is returned without a parent, so the caller has to place it where something owns it.
// `trailing` becomes a child of the header when it joins the row.
QWidget *pageHeader(const QString &icon, const QString &title, const QString &subtitle, QWidget *trailing)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("PanelPageHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *square = MaterialIcons::label(icon, 20, header);
    square->setObjectName(QStringLiteral("PanelHeaderIcon"));
    square->setFixedSize(36, 36);
    row->addWidget(square, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = plainLabel(
        title, {.font = TextRole::sectionTitle, .objectName = QStringLiteral("PanelPageTitle"), .wrap = false});
    texts->addWidget(titleLabel);
    // With no subtitle no label is made at all, so the title does not carry the 2 px spacing and
    // an empty line below it.
    if (!subtitle.isEmpty())
        texts->addWidget(mutedLine(subtitle));
    // The stretch gives the texts all the spare width, which pushes `trailing` to the right edge.
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
    return header;
}

// The button has no parent yet; the caller's layout gives it one. `onClick` lives inside the
// connection, so it is destroyed with the button, and an empty function simply makes a click do
// nothing.
QPushButton *newProjectButton(const QString &icon, const QString &text, std::function<void()> onClick)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QStringLiteral("PanelNewProjectButton"));
    button->setIcon(MaterialIcons::icon(icon, 18, ColorRole::onAccent));
    button->setIconSize(QSize(18, 18));
    button->setFont(Typography::font(TextRole::label));
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return button;
}

QWidget *_buildTipRow(const QString &label, const QString &body)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("PanelTipRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bullet has a column of its own, so wrapped lines of the text beside it do not run back
    // under it. The row's spacing is 0 because the gap is the space in the bullet's own string.
    auto *bullet = plainLabel(QStringLiteral("• "), {.font = TextRole::noteBold, .role = "muted", .wrap = false});
    layout->addWidget(bullet, 0, Qt::AlignTop);
    // Our own fixed texts: the label is set in bold inside one wrapping paragraph.
    auto *text = formattedLabel(
        QStringLiteral("<div style=\"line-height:135%\"><b>%1</b> %2</div>"), {label, body},
        {.font = TextRole::note, .role = "muted", .objectName = QStringLiteral("PanelTipText")});
    // The label's text is markup, so the accessible name is set apart as plain words: label,
    // space, body.
    text->setAccessibleName(label + QLatin1Char(' ') + body);
    layout->addWidget(text, 1);
    return row;
}

QFrame *tipBox(const QList<QPair<QString, QString>> &tips)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("PanelTipBox"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    for (const auto &[label, body] : tips)
        layout->addWidget(_buildTipRow(label, body));
    return box;
}

// `page` must not have a layout yet, since the outer one is installed on it here. The layout
// returned belongs to the inner content widget, not to `page`: what is added to it scrolls and
// becomes a child of that content.
QVBoxLayout *scrollingColumn(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setObjectName(QStringLiteral("PanelScroll"));
    scroll->setProperty("role", "transparent");
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes the content to its viewport. Together with the Ignored width policy
    // below, this makes the texts wrap at the panel's width, which matters because the horizontal
    // bar is off and could not reveal anything cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: the content's wrapped texts make its height depend on its width, and a
    // bar that came and went with the height would change the width again, without end.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("PanelContent"));
    // The page is as wide as the panel gives it, never wider: a card whose texts would ask
    // for more gives way inside instead of running under the scroll bar.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 12, 8, 16);
    column->setSpacing(10);
    // The content already has its layout here, as QScrollArea requires: a layout installed after
    // setWidget() would leave the content invisible. Widgets may still be added to that layout
    // later.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

} // namespace ModePanelParts

// The chips are direct children and the widget has no layout of its own, so place() alone gives
// them their positions. It runs on every resize and on layout requests.
TagFlow::TagFlow(const QStringList &tags, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelTagFlow"));
    for (const QString &tag : tags) {
        auto *chip = plainLabel(tag, {.font = TextRole::small, .role = "panel-tag", .wrap = false, .parent = this});
        m_chips.append(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList TagFlow::tags() const
{
    QStringList texts;
    for (const QLabel *chip : m_chips)
        texts.append(chip->text());
    return texts;
}

// Lays the chips out from left to right and returns the height used; with `apply` false it only
// measures. One walk serves both, so the height promised to a layout matches the lines drawn.
// Example: chips 60, 70 and 80 wide and 18 high in a width of 150. The first goes to x 0, the
// second to 64 (64 + 70 = 134 fits), the third would reach 138 + 80 = 218 and wraps to x 0, y 22.
// The height is 22 + 18 = 40.
int TagFlow::place(int width, bool apply) const
{
    constexpr int gap = 4;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QLabel *chip : m_chips) {
        const QSize size = chip->sizeHint();
        // The test for x > 0 keeps a chip that is wider than the whole line from opening an empty
        // line above itself. Such a chip stays at x 0, is cut to `width` below, and pushes the
        // next chip to a new line.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + gap;
            lineHeight = 0;
        }
        if (apply)
            chip->setGeometry(x, y, qMin(size.width(), width), size.height());
        x += size.width() + gap;
        lineHeight = qMax(lineHeight, size.height());
    }
    return m_chips.isEmpty() ? 0 : y + lineHeight;
}

int TagFlow::heightForWidth(int width) const
{
    return place(width, false);
}

// The height depends on the width, so the hint is worked out for the current width, with 200
// standing in while there is none. A hint taken before and after a resize can therefore differ.
QSize TagFlow::sizeHint() const
{
    return QSize(200, heightForWidth(width() > 0 ? width() : 200));
}

QSize TagFlow::minimumSizeHint() const
{
    // A minimum width of 0 lets a narrow panel squeeze the widget, while the minimum height still
    // asks for every line the chips need at the current width.
    return QSize(0, heightForWidth(width() > 0 ? width() : 200));
}

void TagFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

bool TagFlow::event(QEvent *event)
{
    // Qt posts this event to a visible parent without a layout when a child's size hint changes.
    // The chips are placed again at the present width first; updateGeometry() then makes the outer
    // layout ask for the height anew, and if that changes the size, resizeEvent() places them once
    // more.
    if (event->type() == QEvent::LayoutRequest) {
        place(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

CategoryChipRow::CategoryChipRow(const QStringList &labels, const QString &selected,
                                 std::function<void(QString)> onChosen, QWidget *parent)
    : QScrollArea(parent), m_selected(selected), m_onChosen(std::move(onChosen))
{
    setFocusPolicy(Qt::NoFocus); // its cards and chips take the focus, not the container
    setObjectName(QStringLiteral("PanelChipRow"));
    setProperty("role", "transparent");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    for (const QString &label : labels) {
        // "&" in a label is text, not a keyboard mnemonic.
        auto *chip = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), strip);
        chip->setProperty("role", "panel-chip");
        chip->setProperty("selected", label == m_selected);
        chip->setFont(Typography::font(TextRole::hintMedium));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAccessibleName(label);
        // The handler keeps the label as it was passed in, so neither the comparison nor
        // `onChosen` sees the doubled "&" of the button's text.
        connect(chip, &QPushButton::clicked, this, [this, label] {
            if (label == m_selected)
                return;
            // The selection is changed before the callback runs, so a callback that reads
            // selected() or the chips finds the new choice.
            setSelected(label);
            if (m_onChosen)
                m_onChosen(label);
        });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    // The stretch takes up spare width, so a few short chips stay at the left in their natural
    // size instead of being spread out.
    row->addStretch(1);
    setWidget(strip);
    // Both scroll bars are off, so the strip's own height is all the row needs. It is measured
    // after the chips are in, because it comes from their size hints and the 2 px margins.
    setFixedHeight(strip->sizeHint().height());
}

// Moves the highlight without calling `m_onChosen`, so a caller can bring the row in line with
// outside state and get no echo. A label that no chip carries is still stored and leaves every
// chip unselected.
void CategoryChipRow::setSelected(const QString &label)
{
    m_selected = label;
    for (QPushButton *chip : std::as_const(m_chips)) {
        // The accessible name holds the raw label, whereas text() has each "&" doubled, so
        // comparing against text() would miss a label such as "A & B".
        const bool on = chip->accessibleName() == label;
        AppStyleSheet::setStyleProperty(chip, "selected", on);
        // Scrolls a chip that is out of view into it, with 8 px to spare at the side, since there
        // is no scroll bar to show that more chips exist.
        if (on)
            ensureWidgetVisible(chip, 8, 0);
    }
}

namespace {
constexpr qreal kModelCardRadius = 10; // the sheet's $card
constexpr qreal kModelLockedOpacity = 0.65;
// The soft accent shadow of a selected image or video card.
constexpr qreal kModelShadowAlpha = 0.18;
constexpr qreal kModelShadowBlur = 12;
constexpr QPointF kModelShadowOffset(0, 3);

QWidget *iconText(const QString &icon, const QString &text, const QString &tone, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(MaterialIcons::label(icon, 13, box, tone));
    auto *label = elidingLabel(text, {.font = TextRole::detail, .role = "muted", .parent = box});
    row->addWidget(label);
    return box;
}

// A layer of the card's own ground over its content: content drawn whole under the ground
// at 1 − o looks as content drawn at opacity o over the ground, without rendering the
// content apart for every paint as an opacity effect does. It follows the content's
// place, takes no input and shows only while the content is faded.
class GroundVeil : public QWidget
{
public:
    // `content` and the veil must share a parent, because the content's geometry is copied without
    // mapping. The ground is passed as a function and asked for at each paint, so the veil follows
    // a colour that is still being animated.
    GroundVeil(QWidget *content, std::function<QColor()> ground, QWidget *parent)
        : QWidget(parent), m_content(content), m_ground(std::move(ground))
    {
        setObjectName(QStringLiteral("SidebarModelCardVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        content->installEventFilter(this);
        hide();
    }

    // How much of the ground covers the content, from 0 (none: hidden) to 1.
    void setCover(qreal cover)
    {
        m_cover = cover;
        // Hiding at 0 means a card that is not faded pays nothing for the veil. When it shows, it
        // is raised, because it works only while stacked above its sibling, the content.
        setVisible(cover > 0.0);
        if (cover > 0.0) {
            setGeometry(m_content->geometry());
            raise();
            update();
        }
    }
    qreal cover() const { return m_cover; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_cover);
        // Only the content's rectangle is covered, so the card's outline and rounded corners
        // outside it stay at full strength. With a cover of 0.35 a pixel becomes 0.35 of the
        // ground plus 0.65 of the content.
        painter.fillRect(rect(), m_ground());
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_content && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            setGeometry(m_content->geometry());
        // The filter only watches: returning false lets the content handle its own move and resize
        // as usual.
        return false;
    }

private:
    QWidget *m_content;
    std::function<QColor()> m_ground;
    qreal m_cover = 0.0;
};
} // namespace

// The build order matters. The animated values come first because the shadow and the veil read
// them through callbacks, the body comes before the veil that watches it, and setState() comes
// last because it writes to the labels. `content` has been moved from, so the body of the
// constructor reads `m_content`.
SidebarModelCard::SidebarModelCard(Kind kind, Content content, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_kind(kind), m_content(std::move(content)), m_onTap(std::move(onTap))
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setObjectName(QStringLiteral("SidebarModelCard"));
    // A voice card's object name carries the model's name, so each one can be found by it; cards
    // of the other kinds share one name.
    if (m_kind == Kind::voice)
        setObjectName(QStringLiteral("voice_model_card_") + m_content.name);
    setProperty("role", "panel-model-card");
    setProperty("kind", m_kind == Kind::enhancer ? "enhancer" : m_kind == Kind::voice ? "voice" : "standard");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_content.name);
    setAccessibleDescription(m_content.desc);
    const int changeTime = m_kind == Kind::enhancer ? upscalerChangeMs : changeMs;
    m_highlight = new AnimatedValue(this, changeTime);
    m_lock = new AnimatedValue(this, changeTime);
    m_lock->onValue = [this](qreal) {
        // The content fades under a veil of the card's ground while its opacity is below 1.
        if (m_veil)
            static_cast<GroundVeil *>(m_veil)->setCover(1.0 - contentOpacity());
    };
    // Only these two kinds get a shadow, and `m_shadow` stays null for the others. Its strength is
    // 0.18 times the highlight, so 0.09 halfway through a change and 0 on an unselected card. The
    // shadow is a separate object, so each step of the highlight has to ask it to repaint.
    if (m_kind == Kind::image || m_kind == Kind::video) {
        m_shadow = new ShadowBehind(this, QMargins(16, 16, 16, 16), [this] {
            const QColor shade = StatePaint::faded(themeColor(ColorRole::accentDeep),
                                                   kModelShadowAlpha * m_highlight->value());
            return QList<SoftShadow>{{QRectF(rect()), kModelCardRadius, shade, kModelShadowBlur, kModelShadowOffset}};
        });
        m_highlight->onValue = [this](qreal) { m_shadow->update(); };
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 9, 10, 9);
    m_body = new QWidget(this);
    outer->addWidget(m_body);
    // The veil is the body's sibling, not its child, so that both use the card's coordinates.
    // Everything that should fade with the lock must be put inside `m_body`.
    m_veil = new GroundVeil(
        m_body, [this] { return ground(); }, this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const bool indented = m_kind != Kind::enhancer;
    // 24 is the mark's 18 plus the row's spacing of 6, which lines the lower rows up under the
    // name. An enhancer card starts them at the left edge, under the mark.
    const int indent = indented ? 24 : 0;

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    m_mark = MaterialIcons::label(QStringLiteral("lock"), 18, m_body);
    m_mark->setObjectName(QStringLiteral("PanelCardMark"));
    first->addWidget(m_mark);
    m_name = plainLabel(m_content.name,
                        {.font = TextRole::cardName, .objectName = QStringLiteral("PanelCardName"), .parent = m_body});
    first->addWidget(m_name, 1);
    column->addLayout(first);

    auto *badges = new QHBoxLayout;
    badges->setContentsMargins(indent, 0, 0, 0);
    badges->setSpacing(5);
    m_notDownloaded = plainLabel(
        QStringLiteral("NOT DOWNLOADED"),
        {.font = TextRole::microBadge, .role = "panel-locked-badge", .wrap = false, .parent = m_body});
    badges->addWidget(m_notDownloaded);
    // The tag gives way when the panel is narrow (cut with an ellipsis, whole in its tooltip).
    auto *tag = new ElidingLabel(m_body);
    tag->setProperty("role", m_content.cloudOnly ? "panel-cloud-tag" : "panel-tag-badge");
    tag->setFont(Typography::font(TextRole::microBadge));
    tag->setFullText(m_content.tag);
    m_tag = tag;
    badges->addWidget(m_tag);
    badges->addStretch(1);
    column->addLayout(badges);

    auto *desc = plainLabel(
        m_content.desc,
        {.font = TextRole::note, .role = "muted", .objectName = QStringLiteral("PanelCardDesc"), .parent = m_body});
    desc->setContentsMargins(indent, 0, 0, 0);
    column->addWidget(desc);

    if (m_kind == Kind::voice) {
        // The cloud note and the download control exclude each other here: a cloud-only voice
        // model gets the note even if it has a download id.
        if (m_content.cloudOnly) {
            auto *note = plainLabel(
                QStringLiteral("Runs on a cloud GPU; no local download."),
                {.role = "muted", .objectName = QStringLiteral("PanelCloudNote"), .parent = m_body});
            QFont italic = Typography::font(TextRole::detail);
            italic.setItalic(true);
            note->setFont(italic);
            note->setContentsMargins(indent, 0, 0, 0);
            column->addWidget(note);
        } else if (!m_content.downloadId.isEmpty()) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(indent, 2, 0, 0);
            m_download = new ModelDownloadButton(m_content.downloadId, m_content.downloadName, std::nullopt, m_body);
            row->addWidget(m_download);
            row->addStretch(1);
            column->addLayout(row);
        }
    }

    if (!m_content.resolution.isEmpty()) {
        auto *info = new QHBoxLayout;
        info->setContentsMargins(indent, 2, 0, 0);
        info->setSpacing(10);
        const QString sizeIcon = m_kind == Kind::video ? QStringLiteral("hd")
                                                       : QStringLiteral("photo_size_select_large");
        info->addWidget(iconText(sizeIcon, m_content.resolution, QStringLiteral("muted"), m_body));
        // The place of the stretch makes the difference: between the two pairs it sends an
        // enhancer's speed to the right edge, after them it keeps both pairs together at the left.
        if (m_kind == Kind::enhancer) {
            info->addStretch(1);
            info->addWidget(iconText(QStringLiteral("bolt"), m_content.speed, QStringLiteral("panel-accent"), m_body));
        } else {
            info->addWidget(iconText(QStringLiteral("speed"), m_content.speed, QStringLiteral("muted"), m_body));
            info->addStretch(1);
        }
        column->addLayout(info);
    }
    // The download control sits on a row of its own: the panel is too narrow to hold it
    // beside a model's name.
    if (m_kind != Kind::voice && !m_content.downloadId.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 2, 0, 0);
        m_download = new ModelDownloadButton(m_content.downloadId, m_content.downloadName, std::nullopt, m_body);
        row->addWidget(m_download);
        row->addStretch(1);
        column->addLayout(row);
    }
    // Every card starts out locked until its owner calls setState(). This also replaces the
    // accessible description set above with one that names the state.
    setState(false, false);
}

QString SidebarModelCard::stateName() const
{
    // A highlighted model whose files are gone shows its lock, not the highlight.
    if (!m_usable)
        return QStringLiteral("locked");
    return m_selected ? QStringLiteral("selected") : QStringLiteral("usable");
}

// Brings the mark, badge, style properties and both animations to the new state. `selected` is
// remembered even when the model is not usable, but it is not highlighted: (true, true) aims at
// highlight 1 and lock 0, while (false, true) aims at highlight 0 and lock 1 with isSelected()
// still true.
void SidebarModelCard::setState(bool usable, bool selected)
{
    // Repeated calls with the same state cost nothing. The extra flag lets the constructor's first
    // call through: it passes false, false, which equals the members' defaults, and without the
    // flag the card would never get its first mark and style.
    if (m_stateSet && usable == m_usable && selected == m_selected)
        return;
    m_stateSet = true;
    m_usable = usable;
    m_selected = selected;
    // The lock wins over the highlight in the mark; the border shows the selection.
    m_mark->setText(selected && usable ? QStringLiteral("check_circle")
                    : usable           ? QStringLiteral("radio_button_unchecked")
                                       : QStringLiteral("lock"));
    AppStyleSheet::setStyleProperty(m_mark, "tone", selected && usable ? "panel-accent" : usable ? "muted" : "danger");
    m_notDownloaded->setVisible(!usable);
    // stateName() reads the two members, so they have to be assigned before this point.
    AppStyleSheet::setStyleProperty(this, "state", stateName());
    AppStyleSheet::setStyleProperty(m_name, "selected", selected && usable);
    AppStyleSheet::setStyleProperty(m_tag, "selected", selected && usable);
    m_highlight->animateTo(selected && usable ? 1.0 : 0.0);
    m_lock->animateTo(usable ? 0.0 : 1.0);
    // The state is put before the description, as in "locked: ...", because the mark and colours
    // say nothing to a screen reader.
    setAccessibleDescription(stateName() + QStringLiteral(": ") + m_content.desc);
}

qreal SidebarModelCard::contentOpacity() const
{
    // Runs from 1 at lock 0 down to 0.65 at lock 1. Halfway it is 1 - 0.35 * 0.5 = 0.825, for
    // which the veil's cover is 0.175.
    return 1.0 - (1.0 - kModelLockedOpacity) * m_lock->value();
}

// Used by both paintEvent() and the veil. They have to agree on this colour, or the veil would
// show as a patch of another shade on the card.
QColor SidebarModelCard::ground() const
{
    const QColor selectedFill = m_kind == Kind::enhancer ? themeColor(ColorRole::panelSelectedFill)
                                                         : StatePaint::faded(themeColor(ColorRole::accentDeep), 0.10);
    return StatePaint::crossFade(themeColor(ColorRole::card), selectedFill, m_highlight->value());
}

qreal SidebarModelCard::contentCover() const
{
    return m_veil ? static_cast<const GroundVeil *>(m_veil)->cover() : 0.0;
}

void SidebarModelCard::paintEvent(QPaintEvent *)
{
    // As the sheet drew them: the card's ground (a tint when selected, solid for an
    // upscaler) and its outline (the line colour, faint red when locked, accent 2 wide
    // when selected; the focus colour while focused).
    QPainter painter(this);
    const qreal s = m_highlight->value();
    const qreal l = m_lock->value();
    const QColor fill = ground();
    // The border is blended in two steps, first from the plain line to red by the lock, then
    // towards the accent by the highlight. A card going from locked to selected moves both values
    // at once, and its border passes between the colours without a jump.
    const QColor plainBorder = StatePaint::crossFade(themeColor(ColorRole::cardBorder),
                                                     StatePaint::faded(themeColor(ColorRole::danger), 0.35), l);
    const bool focused = hasFocus();
    const QColor border = focused ? themeColor(ColorRole::primary)
                                  : StatePaint::crossFade(plainBorder, themeColor(ColorRole::accentDeep), s);
    // Focus overrides both colour and width at once, with no animation. Otherwise the line grows
    // with the highlight, for example to 1.5 halfway.
    StatePaint::box(painter, QRectF(rect()), kModelCardRadius, fill, border, focused ? 2.0 : 1.0 + s);
}

QString SidebarModelCard::lockedToast(const QString &name)
{
    return QStringLiteral("Model \"%1\" is not downloaded. Please download it first or connect to Cloud GPU.")
        .arg(name);
}

// Runs the callback whether or not the card is usable; refusing a locked model is left to the
// receiver, for which usableOnTap() exists.
void SidebarModelCard::tap()
{
    if (m_onTap)
        m_onTap();
}

void SidebarModelCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press keeps it from travelling on to the parent and makes this card the
        // receiver of the matching release.
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void SidebarModelCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    // The release of any button ends the press, so letting go outside the card cancels the tap.
    // The flag is cleared before tap() runs, and no member is read after the callback returns.
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void SidebarModelCard::keyPressEvent(QKeyEvent *event)
{
    // Key_Enter is the one on the keypad. Keys not handled here go to the base class, which lets
    // them pass on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QFrame::keyPressEvent(event);
}

namespace {

SidebarModelCard::Kind cardKindOf(ModelCardPage page)
{
    switch (page) {
    case ModelCardPage::image:
        return SidebarModelCard::Kind::image;
    case ModelCardPage::video:
        return SidebarModelCard::Kind::video;
    case ModelCardPage::voice:
        return SidebarModelCard::Kind::voice;
    case ModelCardPage::enhancer:
        return SidebarModelCard::Kind::enhancer;
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new page is added without a kind.
    return SidebarModelCard::Kind::image;
}

} // namespace

namespace ModePanelParts {

// `model.card` is dereferenced without a test, so the entry must have one. `onTap` must not be
// empty either: the card sees the lambda wrapped around it, so its own test for an empty function
// does not cover it.
void addModelCard(QVBoxLayout *column, QList<SidebarModelCard *> &cards, const ModelEntry &model,
                  std::function<void(int index)> onTap)
{
    const ModelCard &row = *model.card;
    const SidebarModelCard::Content content{.id = model.name,
                                            .name = model.name,
                                            .tag = row.tag,
                                            .desc = row.desc,
                                            .resolution = row.resolution,
                                            .speed = row.speed,
                                            .downloadId = row.downloadId,
                                            .downloadName = row.downloadName,
                                            .cloudOnly = row.cloudOnly};
    // Taken before the append, so it equals the card's place: with three cards in the list the new
    // one gets 3. The number is fixed in the lambda, so removing or reordering earlier cards would
    // make later taps report the wrong place.
    const int index = int(cards.size());
    auto *card = new SidebarModelCard(cardKindOf(row.page), content,
                                      [onTap = std::move(onTap), index] { onTap(index); });
    cards.append(card);
    column->addWidget(card);
}

// Returns the same pointer it was given, with no change of ownership. A null card gives null
// silently; the toast is for a card that exists but is locked.
const SidebarModelCard *usableOnTap(const SidebarModelCard *card, QWidget *context)
{
    if (!card)
        return nullptr;
    if (!card->isUsable()) {
        AppToast::showInfo(context, SidebarModelCard::lockedToast(card->content().name));
        return nullptr;
    }
    return card;
}

} // namespace ModePanelParts
