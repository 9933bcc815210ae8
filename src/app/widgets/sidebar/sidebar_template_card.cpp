// One template card of the side panel's image and video pages.
#include "widgets/sidebar/sidebar_template_card.h"

#include <QEvent>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/image_template_catalog.h"
#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "theme/typography.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/soft_shadow.h"
#include "widgets/common/state_paint.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/templates/silent_video_preview_player.h"

namespace {

// The radius is shared by the outline in paintEvent and the shadow built in common(), so the two
// follow the same corners. TemplateArtHeader keeps its own 11.
constexpr qreal kTemplateCardRadius = 12; // the sheet's $largeCard
// The soft accent shadow of a selected card.
constexpr qreal kTemplateShadowAlpha = 0.18;
constexpr qreal kTemplateShadowBlur = 12;
constexpr QPointF kTemplateShadowOffset(0, 3);

// The 100-px artwork header of an image template: its gradient from top left to bottom
// right, the category icon in a dark circle, the category, model and title over it.
class TemplateArtHeader : public QWidget
{
public:
    // The title label is made empty and each pill is first cut to 96 pixels; the real fit waits
    // for resizeEvent, when the width is known. The card takes the `notDownloaded` pointer from
    // here so that setState can show and hide the badge.
    TemplateArtHeader(const ImageTemplate &template_, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("PanelTemplateArt"));
        setFixedHeight(100);
        // Fewer than two colours make no gradient, so such a template gets the fallback list.
        m_colors = template_.gradientColors.size() >= 2 ? template_.gradientColors : templateFallbackGradient();
        auto *grid = new QVBoxLayout(this);
        grid->setContentsMargins(8, 8, 8, 8);
        auto *top = new QHBoxLayout;
        top->setSpacing(4);
        m_category = pill(template_.category);
        top->addWidget(m_category, 0, Qt::AlignTop);
        top->addStretch(1);
        // The lock and the model badge stack at the top right: side by side they would not
        // fit the panel's width beside a long category.
        auto *badges = new QVBoxLayout;
        badges->setSpacing(3);
        notDownloaded = plainLabel(
            QStringLiteral("NOT DOWNLOADED"),
            {.font = TextRole::tinyBadge, .role = "panel-locked-pill", .wrap = false, .parent = this});
        badges->addWidget(notDownloaded, 0, Qt::AlignRight);
        m_model = pill(template_.modelName);
        badges->addWidget(m_model, 0, Qt::AlignRight);
        top->addLayout(badges);
        grid->addLayout(top);
        auto *orb = MaterialIcons::label(template_.icon().name, 18, this);
        orb->setObjectName(QStringLiteral("PanelArtOrb"));
        orb->setFixedSize(34, 34);
        grid->addWidget(orb, 1, Qt::AlignCenter);
        title = plainLabel(QString(), {.font = TextRole::cardName, .role = "art-title", .wrap = false, .parent = this});
        // Elided to the width it gets, so it never asks for more.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The uncut title is kept apart, because the label holds the cut text and could not grow
        // back from it when the panel widens.
        m_title = template_.title;
        grid->addWidget(title);
    }

    QLabel *notDownloaded = nullptr;
    QLabel *title = nullptr;

protected:
    // Fits the three texts again from their whole versions, so widening brings back what narrowing
    // cut. The 16 taken from the title's width is the layout's left and right margin of 8 each.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        setElidedText(title, m_title, width() - 16);
        elidePills(width());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r = rect();
        // One less than the card's radius of 12, as common() insets the header by a 1-pixel margin
        // inside the outline. Just the top corners are rounded; the bottom edge is straight where
        // the body joins it.
        constexpr qreal radius = 11;
        shape.moveTo(r.left(), r.bottom());
        shape.lineTo(r.left(), r.top() + radius);
        shape.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
        shape.lineTo(r.right() - radius, r.top());
        shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
        shape.lineTo(r.bottomRight());
        shape.closeSubpath();
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        // Spreads the stops evenly from 0 to 1: three colours land at 0, 0.5 and 1. The test for a
        // single colour keeps the division from having a zero divisor.
        for (int i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(m_colors.size() == 1 ? 0 : qreal(i) / (m_colors.size() - 1),
                                QColor::fromRgba(m_colors[i]));
        painter.fillPath(shape, gradient);
        // A darkening towards the bottom keeps the title readable on light artwork.
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        // Both ends of the shade use the same colour and differ in alpha alone, so the fade brings
        // in no other hue. In the 100-pixel header it starts 35 pixels down and reaches an alpha
        // of 0.55 at the bottom edge.
        QColor clear = themeColor(ColorRole::artShade);
        clear.setAlphaF(0.0);
        QColor deep = themeColor(ColorRole::artShade);
        deep.setAlphaF(0.55);
        shade.setColorAt(0.35, clear);
        shade.setColorAt(1.0, deep);
        painter.fillPath(shape, shade);
    }

private:
    QLabel *pill(const QString &text)
    {
        QLabel *label = plainLabel(QString(),
                                   {.font = TextRole::microStrong, .role = "art-pill", .wrap = false, .parent = this});
        // The whole text travels with the label as a property, so elidePills can cut from it at
        // each new width instead of from an already shortened text.
        label->setProperty("fullText", text);
        setElidedText(label, text, 96);
        return label;
    }
    // The category and the model share the top row: each gets at most half of it.
    void elidePills(int width)
    {
        // At a width of 300 each pill gets (300 - 16 - 6) / 2 - 14 = 125 pixels. At 120 the sum
        // gives 35, and the floor of 40 takes over.
        const int half = qMax(40, (width - 16 - 6) / 2 - 14);
        for (QLabel *label : {m_category, m_model})
            setElidedText(label, label->property("fullText").toString(), half);
    }

    QLabel *m_category = nullptr;
    QLabel *m_model = nullptr;

    QList<quint32> m_colors;
    QString m_title;
};

} // namespace

// The order matters. common() makes the column that layout() returns and the animated values; the
// badge pointer must be set before addBody, because addBody ends with the first setState, which
// uses them all. The settings read like "1:1 • 30 steps" and "CFG 7.0 • 0.75 str".
SidebarTemplateCard::SidebarTemplateCard(ImageTemplate template_, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_id(template_.id), m_modelName(template_.modelName), m_category(template_.category),
      m_onTap(std::move(onTap))
{
    common(template_.title);
    auto *art = new TemplateArtHeader(template_, this);
    m_notDownloaded = art->notDownloaded;
    layout()->addWidget(art);
    addBody(template_.description, template_.tags,
            QStringLiteral("%1 • %2 steps").arg(template_.aspectRatio).arg(template_.steps),
            QStringLiteral("CFG %1 • %2 str").arg(shortestDecimal(template_.cfg), shortestDecimal(template_.strength)),
            template_.isTryOnModel(), template_.attachmentBadgeLabel(), false);
}

// Follows the same order as the image card, but the preview has no badge to hand over, so the last
// argument has addBody make the "NOT DOWNLOADED" badge beside the description. The right-hand
// settings end in the frame rate, as in "CFG 6.0 • 24 fps".
SidebarTemplateCard::SidebarTemplateCard(VideoTemplate template_, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_id(template_.id), m_modelName(template_.modelName), m_category(template_.category),
      m_onTap(std::move(onTap))
{
    common(template_.title);
    m_preview = new SilentVideoPreviewPlayer(template_, 16.0 / 9.0, std::nullopt, this);
    layout()->addWidget(m_preview);
    addBody(template_.description, template_.tags,
            QStringLiteral("%1 • %2 steps").arg(template_.aspectRatio).arg(template_.steps),
            QStringLiteral("CFG %1 • %2 fps").arg(shortestDecimal(template_.cfg)).arg(template_.fps), false, QString(),
            true);
}

// Must run before anything is added to the card: the two constructors and addBody reach the column
// through layout(), and setState moves the two animated values made here.
void SidebarTemplateCard::common(const QString &title)
{
    setObjectName(QStringLiteral("PanelTemplateCard"));
    // The button is the card's keyboard stop; it does what a tap on the card does.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    m_highlight = new AnimatedValue(this, changeMs);
    m_lock = new AnimatedValue(this, changeMs);
    // The shadow is worked out anew from the highlight whenever it is asked for: at 0.5 its alpha
    // is 0.18 * 0.5 = 0.09, and at 0 it is fully transparent. The callback captures the card, so
    // it reads the card's current size too.
    m_shadow = new ShadowBehind(this, QMargins(16, 16, 16, 16), [this] {
        const QColor shade = StatePaint::faded(themeColor(ColorRole::accentDeep),
                                               kTemplateShadowAlpha * m_highlight->value());
        return QList<SoftShadow>{
            {QRectF(rect()), kTemplateCardRadius, shade, kTemplateShadowBlur, kTemplateShadowOffset}};
    });
    // The shadow is a separate object from the card, so each step of the highlight has to ask it
    // to update; otherwise it would lag behind the outline.
    m_highlight->onValue = [this](qreal) { m_shadow->update(); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
}

void SidebarTemplateCard::paintEvent(QPaintEvent *)
{
    // As the sheet drew them: the card's ground and its outline (the line colour, faint
    // red when locked, accent 2 wide when selected).
    QPainter painter(this);
    const qreal s = m_highlight->value();
    // The lock is blended in first and the accent over it, so a full highlight hides the red
    // completely. The width grows with the same value, from 1 at rest through 1.5 halfway to 2.
    const QColor plain = StatePaint::crossFade(themeColor(ColorRole::cardBorder),
                                               StatePaint::faded(themeColor(ColorRole::danger), 0.35), m_lock->value());
    StatePaint::box(painter, QRectF(rect()), kTemplateCardRadius, themeColor(ColorRole::card),
                    StatePaint::crossFade(plain, themeColor(ColorRole::accentDeep), s), 1.0 + s);
}

// Builds everything below the artwork and leaves the card in its first state, locked and not
// selected. `badgeText` is used just when `tryOnBadge` is set. With `lockedBadgeInBody` the badge
// made here becomes m_notDownloaded; without it the pointer set by the caller stays.
void SidebarTemplateCard::addBody(const QString &description, const QStringList &tags, const QString &left,
                                  const QString &right, bool tryOnBadge, const QString &badgeText,
                                  bool lockedBadgeInBody)
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("PanelTemplateBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    auto *desc = new ClampedText(description, body);
    desc->setObjectName(QStringLiteral("PanelTemplateDesc"));
    desc->setProperty("role", "muted");
    desc->setMaxLines(2);
    desc->setFont(Typography::font(TextRole::note));
    first->addWidget(desc, 1);
    if (lockedBadgeInBody) {
        m_notDownloaded = plainLabel(
            QStringLiteral("NOT DOWNLOADED"),
            {.font = TextRole::tinyBadge, .role = "panel-locked-badge", .wrap = false, .parent = body});
        first->addWidget(m_notDownloaded, 0, Qt::AlignTop);
    }
    column->addLayout(first);

    if (tryOnBadge) {
        auto *badge = new QFrame(body);
        badge->setObjectName(QStringLiteral("PanelTryOnBadge"));
        auto *row = new QHBoxLayout(badge);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(4);
        row->addWidget(MaterialIcons::label(QStringLiteral("attach_file"), 12, badge, QStringLiteral("panel-amber")));
        auto *text = plainLabel(badgeText,
                                {.font = TextRole::smallStrong, .tone = "panel-amber", .wrap = false, .parent = badge});
        row->addWidget(text);
        row->addStretch(1);
        column->addWidget(badge);
    }
    if (!tags.isEmpty())
        column->addWidget(new TagFlow(tags, body));

    auto *strip = new QHBoxLayout;
    // Both labels are kept as members because settingsText reads the strip back from them.
    m_left = plainLabel(left, {.font = TextRole::detailMedium, .role = "muted", .wrap = false, .parent = body});
    m_right = plainLabel(right, {.font = TextRole::detailMedium, .role = "muted", .wrap = false, .parent = body});
    strip->addWidget(m_left);
    strip->addStretch(1);
    strip->addWidget(m_right);
    column->addLayout(strip);

    m_button = new QPushButton(body);
    m_button->setObjectName(QStringLiteral("PanelTemplateButton"));
    m_button->setFont(Typography::font(TextRole::hintStrong));
    m_button->setMinimumHeight(32);
    // Long labels ("Locked (<model> Not Downloaded)") must not widen the side panel.
    m_button->setMinimumWidth(1);
    // The label is cut by hand to the button's width, so the card has to hear of each resize of
    // the button.
    m_button->installEventFilter(this);
    m_button->setCursor(Qt::PointingHandCursor);
    // A click on the button is handled by the button and does not also reach the card's mouse
    // handlers, so one click makes one call of m_onTap.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    column->addWidget(m_button);
    layout()->addWidget(body);
    // Has to come last: setState writes to the button and the badge. It gives the card a complete
    // look even before its owner reports the real state.
    setState(false, false);
}

// Only watches: the event is passed on to the base class, so the button still handles its own
// resize. The queued call is tied to the card and is dropped if the card is destroyed first.
bool SidebarTemplateCard::eventFilter(QObject *watched, QEvent *event)
{
    // After the resize has settled: changing the text inside it can start the style and
    // layout over again, without end while a theme change restyles.
    if (watched == m_button && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &SidebarTemplateCard::fitButtonText, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}

// Cuts from m_buttonLabel, never from the text on show, so a wider button regains the whole label.
// With a width of 260 and an icon size of 16 the room is 220 pixels. Called directly by setState
// when the label changes and through the event loop after a resize.
void SidebarTemplateCard::fitButtonText()
{
    // Room left beside the icon and the padding; the whole label until the card is laid out.
    const int room = m_button->width() - m_button->iconSize().width() - 24;
    const bool laidOut = m_button->testAttribute(Qt::WA_Resized) && room > 0;
    const QString shown = laidOut ? m_button->fontMetrics().elidedText(m_buttonLabel, Qt::ElideRight, room)
                                  : m_buttonLabel;
    // Setting a text can start a new layout, so a fit that changes nothing leaves the button
    // alone.
    if (m_button->text() != shown)
        m_button->setText(shown);
}

QString SidebarTemplateCard::settingsText() const
{
    return m_left->text() + QStringLiteral(" | ") + m_right->text();
}

// The lock wins over the selection: a selected template whose model is gone reads "Locked",
// matching the order of tests in setState.
QString SidebarTemplateCard::buttonLabel(bool selected, bool downloaded, const QString &modelName)
{
    if (!downloaded)
        return QStringLiteral("Locked (%1 Not Downloaded)").arg(modelName);
    return selected ? QStringLiteral("Selected (Ready to Generate)") : QStringLiteral("Load Template into Prompt");
}

QString SidebarTemplateCard::lockedToast(const QString &modelName)
{
    return QStringLiteral("Template requires \"%1\" which is not downloaded. Please download it first or connect to "
                          "Cloud GPU.")
        .arg(modelName);
}

// 7 first gives "7" and becomes "7.0"; 0.75 already has its point and stays. A large value such as
// 1e+21 is left as it is, since ".0" after an exponent would not be a number.
QString SidebarTemplateCard::shortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The single place where the card's look changes: outline, style property, label, tooltip, icon
// and badge all follow from the two flags. Callers may repeat it freely, as an unchanged state
// returns at once.
void SidebarTemplateCard::setState(bool selected, bool downloaded)
{
    // m_stateSet lets the first call through. That call passes false and false, the same as the
    // members' starting values, and would otherwise leave the button without a label or icon.
    if (m_stateSet && selected == m_selected && downloaded == m_downloaded)
        return;
    m_stateSet = true;
    m_selected = selected;
    m_downloaded = downloaded;
    const char *state = !downloaded ? "locked" : selected ? "selected" : "ready";
    AppStyleSheet::setStyleProperty(this, "state", state);
    // A card that is selected but locked gets no highlight, though isSelected() still answers
    // true. When its model arrives, the next setState brings the accent back.
    m_highlight->animateTo(selected && downloaded ? 1.0 : 0.0);
    m_lock->animateTo(downloaded ? 0.0 : 1.0);
    AppStyleSheet::setStyleProperty(m_button, "state", state);
    // The label must be stored before fitButtonText, which cuts its text from this member. The
    // accessible name and the tooltip carry it uncut.
    m_buttonLabel = buttonLabel(selected, downloaded, m_modelName);
    m_button->setAccessibleName(m_buttonLabel);
    m_button->setToolTip(m_buttonLabel);
    fitButtonText();
    m_button->setIcon(MaterialIcons::icon(downloaded ? QStringLiteral("auto_awesome") : QStringLiteral("lock"), 16,
                                          ColorRole::onAccent));
    if (m_notDownloaded)
        m_notDownloaded->setVisible(!downloaded);
}

// Accepting the left press makes the card receive the matching release, even when the pointer has
// moved outside by then. Other buttons go to the base class.
void SidebarTemplateCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

// A tap needs a left press and a left release, both on the card; dragging off before letting go
// cancels it. The flag is cleared on the release of whichever button, so a right release in the
// middle of a left press also ends the tap.
void SidebarTemplateCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        if (m_onTap)
            m_onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// The keyboard does not stop on the card itself, so these keys come from a focused child that left
// them unhandled. A key the button uses is turned into a click there and is not passed on.
void SidebarTemplateCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (m_onTap)
            m_onTap();
        return;
    }
    QFrame::keyPressEvent(event);
}
