// The small views the top bar is made of.
#include "screens/home/top_bar_parts.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QList>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <exception>

#include <QCoro/QCoroTask>

#include "services/downloads/model_download_service.h"
#include "services/engine/engine_process_manager.h"
#include "services/net/start_detached.h"
#include "theme/accent_gradient.h"
#include "theme/app_style_sheet.h"
#include "theme/material_color_scheme.h"
#include "theme/typography.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/focus_ring.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/window_backdrop.h"

namespace {

// Height shared by RowButton, EngineStatusChip and ThemeSwitch. The first two use it as a floor
// under their layout's own height; ModePill keeps its own height of 28.
constexpr int kPillHeight = 30;
constexpr int kPillIcon = 14;
// The sheet's $popup: the engine menu is rounded like the studio's other pop-up menus.
constexpr int kMenuRadius = 12;

// The engine chip's menu, rounded like the studio's other pop-up menus: translucent where
// translucent windows show, else cut to its rounded shape so no square corners show.
class EngineStatusMenu : public QMenu
{
public:
    explicit EngineStatusMenu(QWidget *parent) : QMenu(parent)
    {
        setObjectName(QStringLiteral("engine_status_menu_popup"));
        setAccessibleName(QStringLiteral("Engine menu"));
        WindowBackdrop::prepare(this);
    }

protected:
    // The rounded shape is worked out from rect(), so it has to be set again at each new size. The
    // menu's size can change between openings, as EngineStatusChip shows or hides the failure
    // entry.
    void resizeEvent(QResizeEvent *event) override
    {
        QMenu::resizeEvent(event);
        WindowBackdrop::shapeRounded(this, rect(), kMenuRadius);
    }
};

void drawFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    FocusRing::paint(painter, rect, radius, themeColor(ColorRole::primary), FocusRing::edgeInset);
}

} // namespace

// RowButton

RowButton::RowButton(QWidget *parent) : QAbstractButton(parent)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    // The row starts empty: a subclass fills it through row(). The margins are a default that a
    // subclass may replace, as DownloadsTopBarButton does.
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 0, 10, 0);
    m_row->setSpacing(6);
}

// The row's own hint decides the width, and 30 is the least height: a row of 80 by 18 gives 80 by
// 30. The zero width in expandedTo() leaves the row's width as it is.
QSize RowButton::sizeHint() const
{
    return m_row->sizeHint().expandedTo(QSize(0, kPillHeight));
}

void RowButton::paintEvent(QPaintEvent *)
{
    // QAbstractButton leaves painting to its subclasses, so the style sheet's background and
    // border are drawn here through PE_Widget. The widgets in the row paint themselves on top of
    // it.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        drawFocusRing(painter, rect(), height() / 2.0);
    }
}

// ModePill

ModePill::ModePill(const QString &icon, const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_selected(selected),
      m_fill(new AnimatedValue(this, fillMs, selected ? 1.0 : 0.0))
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setCursor(Qt::PointingHandCursor);
    setLabel(label);
}

// The flag, and with it the font, switches at once, while the fill takes fillMs to reach its new
// end. A repeated value returns early and leaves a running animation alone. The constructor starts
// the fill at its end value, so a pill made selected is red from its first frame.
void ModePill::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fill->animateTo(selected ? 1.0 : 0.0);
    updateGeometry(); // the selected label is bold
    update();
}

// The label is kept as the button's own text(), which sizeHint() measures and paintEvent() draws.
// The accessible name is set with it so that the two can't drift apart.
void ModePill::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

// Left margin, glyph, gap, text and right margin: a text 50 pixels wide gives 12 + 14 + 6 + 50 +
// 12 = 94. paintEvent() places the glyph and the text by the same numbers, so a change here has to
// be made there too. The font must match the painted one, as the bold text is wider.
QSize ModePill::sizeHint() const
{
    const QFontMetrics metrics(Typography::font(m_selected ? TextRole::captionBold : TextRole::caption));
    return {12 + kPillIcon + 6 + metrics.horizontalAdvance(text()) + 12, 28};
}

void ModePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The area stays one pixel inside the widget, which leaves room for the shadow at the sides.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = area.height() / 2;
    const qreal fill = m_fill->value();
    if (fill > 0.0) {
        painter.save();
        // The opacity fades the shadow, gradient and darkening together as the fill moves.
        // restore() has to come before the glyph and the text, or they would fade as well.
        painter.setOpacity(fill);
        // A soft red shadow under the gradient.
        QColor glow = themeColor(ColorRole::accent);
        painter.setPen(Qt::NoPen);
        for (int i = 2; i >= 1; --i) {
            // Two translucent layers build up a soft edge. With i = 2 the shape is one pixel wider
            // on each side and two lower at the bottom; with i = 1 it is the area moved down by
            // one pixel. Where both overlap, the red covers about 23 percent (1 - 0.88 * 0.88).
            glow.setAlphaF(0.12f);
            painter.setBrush(glow);
            painter.drawRoundedRect(area.adjusted(-i + 1, -i + 2, i - 1, i), radius, radius);
        }
        fillAccentGradient(painter, area, radius);
        // A little deeper than the shared gradient: its light end under small white
        // text is just under 3:1.
        QColor deepen(Qt::black);
        deepen.setAlphaF(0.14f);
        painter.setBrush(deepen);
        painter.drawRoundedRect(area, radius, radius);
        painter.restore();
    }
    // The ink follows the fill rather than m_selected, so that during the animation the text
    // changes colour in step with the ground behind it.
    const QColor ink = lerpColor(themeColor(ColorRole::muted), themeColor(ColorRole::onAccent), fill);
    painter.setPen(ink);
    painter.setFont(MaterialIcons::font(kPillIcon));
    const QRectF iconRect(12, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon);
    painter.drawText(iconRect, Qt::AlignCenter, m_icon);
    painter.setFont(Typography::font(m_selected ? TextRole::captionBold : TextRole::caption));
    // The glyph ends at 12 + 14 = 26, so the text starts at 32. The rectangle runs to the widget's
    // right edge, so at the hinted width the last 12 pixels stay free as the margin.
    painter.drawText(QRectF(iconRect.right() + 6, 0, width() - iconRect.right() - 6, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus())
        drawFocusRing(painter, rect(), radius);
}

// StatusIndicator

StatusIndicator::StatusIndicator(QWidget *parent) : QWidget(parent)
{
    // Dot and ring share one fixed size, so changing the kind doesn't move the text beside the
    // indicator.
    setFixedSize(10, 10);
    m_ring = new CircularProgressIndicator(this);
    m_ring->setGeometry(0, 0, 10, 10);
    m_ring->setStrokeWidth(1.6);
    m_ring->hide();
}

// The role is handed to the ring even when a dot is shown. The ring is a child that draws itself,
// so it only has to be shown or hidden here, and update() draws or clears the dot underneath.
void StatusIndicator::set(Kind kind, ColorRole role)
{
    m_kind = kind;
    m_role = role;
    m_ring->setColorRole(role);
    m_ring->setVisible(kind == Kind::ring);
    update();
}

void StatusIndicator::paintEvent(QPaintEvent *)
{
    if (m_kind != Kind::dot)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(m_role));
    painter.drawEllipse(QRectF(1, 1, 8, 8));
}

// EngineStatusChip

EngineStatusChip::EngineStatusChip(bool engineOnline, const QString &deviceName, EngineProcessManager *engine,
                                   QWidget *parent)
    : QToolButton(parent), m_online(engineOnline), m_deviceName(deviceName), m_engine(engine)
{
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    m_indicator = new StatusIndicator(this);
    row->addWidget(m_indicator);
    // Cut with an ellipsis at 260, or earlier when the bar is short of room (a tool
    // button is fixed by default: this one may narrow).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_label = new ElidingLabel(this);
    m_label->setObjectName(QStringLiteral("engine_status_label"));
    m_label->setFont(Typography::font(TextRole::secondary));
    m_label->setProperty("tone", "muted");
    m_label->setMaximumWidth(260);
    row->addWidget(m_label);
    // The order matters: applyForm() makes the menu and m_reason, which rebuild() uses when the
    // engine is offline. Both need the indicator and label made above.
    applyForm();
    rebuild();
}

// A new device name needs just rebuild(), while a change between online and offline also swaps the
// form. Changes of phase while offline don't come through here: they arrive by the manager's
// statusChanged signal.
void EngineStatusChip::setStatus(bool engineOnline, const QString &deviceName)
{
    if (engineOnline == m_online && deviceName == m_deviceName)
        return;
    const bool formChanged = engineOnline != m_online;
    m_online = engineOnline;
    m_deviceName = deviceName;
    if (formChanged) {
        applyForm();
        // The sheet styles the two forms by their object names.
        style()->unpolish(this);
        style()->polish(this);
    }
    rebuild();
}

// Runs once from the constructor and then only when m_online has changed. The offline branch
// relies on that: it makes a new menu and a new connection without looking for earlier ones.
void EngineStatusChip::applyForm()
{
    setObjectName(m_online ? QStringLiteral("engine_status_chip") : QStringLiteral("engine_status_menu"));
    if (m_online) {
        // Plain: nothing to press.
        setFocusPolicy(Qt::NoFocus);
        // Mouse events go past the chip to what lies behind it, so a click can't reach the button
        // while it is online.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        unsetCursor();
        setToolTip(QString());
        if (m_menu) {
            // This undoes the connection made in the offline branch. Left in place, each return to
            // offline would add one more, and rebuild() would run several times for one status
            // change.
            if (m_engine)
                disconnect(m_engine, &EngineProcessManager::statusChanged, this, &EngineStatusChip::rebuild);
            setPopupMode(QToolButton::DelayedPopup);
            // The menu is taken off the button before it is deleted. Its actions are owned by it
            // and go with it, so m_reason has to be cleared as well.
            setMenu(nullptr);
            delete m_menu;
            m_menu = nullptr;
            m_reason = nullptr;
        }
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        m_menu = new EngineStatusMenu(this);
        setMenu(m_menu);
        setPopupMode(QToolButton::InstantPopup);
        // The entries stay; only the failure entry changes with the status.
        m_reason = m_menu->addAction(QString());
        // The failure is there to be read, not chosen, so it is disabled. Its text and visibility
        // are left to rebuild().
        m_reason->setEnabled(false);
        m_reason->setFont(Typography::font(TextRole::caption));
        QAction *log = m_menu->addAction(QStringLiteral("Open engine log"));
        // The data is the key action() searches by, so the shown wording can change without
        // affecting callers.
        log->setData(QStringLiteral("log"));
        connect(log, &QAction::triggered, this, &EngineStatusChip::openLog);
        QAction *restart = m_menu->addAction(QStringLiteral("Restart engine"));
        restart->setData(QStringLiteral("restart"));
        connect(restart, &QAction::triggered, this, &EngineStatusChip::restart);
        if (m_engine)
            connect(m_engine, &EngineProcessManager::statusChanged, this, &EngineStatusChip::rebuild);
    }
}

// Gives the full text, not the cut one on the label. It hides QAbstractButton::text(), which isn't
// virtual: through a pointer to the base class a caller gets the button's own text, which this
// class doesn't set.
QString EngineStatusChip::text() const
{
    return m_text;
}

// Returns null while online, as there is no menu then, and also for a value that no entry carries.
QAction *EngineStatusChip::action(const QString &value) const
{
    if (!m_menu)
        return nullptr;
    for (QAction *action : m_menu->actions()) {
        if (action->data().toString() == value)
            return action;
    }
    return nullptr;
}

QList<QAction *> EngineStatusChip::visibleEntries() const
{
    QList<QAction *> entries;
    if (m_menu) {
        // isVisible() is the action's own flag, not whether the menu is open, so the list is right
        // for a closed menu too.
        for (QAction *action : m_menu->actions()) {
            if (action->isVisible())
                entries.append(action);
        }
    }
    return entries;
}

// QToolButton would measure its own text and icon, which are not used here; the size comes from
// the layout holding the indicator and the label.
QSize EngineStatusChip::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(0, kPillHeight));
}

QSize EngineStatusChip::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(0, kPillHeight));
}

// Brings the indicator, text, tooltip and menu in line with m_online, the device name and the
// manager's status. While offline it needs the menu that applyForm() made, since m_reason is used
// without a test.
void EngineStatusChip::rebuild()
{
    QString text;
    if (m_online) {
        m_indicator->set(StatusIndicator::Kind::dot, ColorRole::success);
        text = m_deviceName.isEmpty() ? QStringLiteral("Online") : m_deviceName;
    } else {
        // The manager is held by a QPointer and may be missing or already deleted; a default
        // status then stands in for its own.
        const EngineStatus status = m_engine ? m_engine->status() : EngineStatus{};
        if (status.phase == EngineRunPhase::starting) {
            m_indicator->set(StatusIndicator::Kind::ring, ColorRole::warning);
            text = status.label();
        } else if (status.phase == EngineRunPhase::failed) {
            m_indicator->set(StatusIndicator::Kind::dot, ColorRole::danger);
            text = status.label();
        } else {
            // Every phase other than starting and failed ends here, so the chip reads "Offline"
            // even if the manager reports something else while m_online is false.
            m_indicator->set(StatusIndicator::Kind::dot, ColorRole::danger);
            text = QStringLiteral("Offline");
        }
        const bool failed = status.phase == EngineRunPhase::failed;
        const QString tip = failed ? status.label() : QStringLiteral("Local engine status");
        setPlainToolTip(this, tip);
        // The text is set in every phase, but the entry shows only after a failure, where it
        // repeats the tooltip's text.
        m_reason->setText(status.label());
        m_reason->setVisible(failed);
    }
    m_text = text;
    m_label->setFullText(text);
    // The offline texts say nothing about what they describe, so a screen reader gets, for
    // example, "Offline, local engine status". Online, the text is used alone.
    setAccessibleName(m_online ? text : text + QStringLiteral(", local engine status"));
    updateGeometry();
}

void EngineStatusChip::openLog()
{
    QPointer<EngineProcessManager> engine = m_engine;
    if (!engine)
        return;
    QPointer<EngineStatusChip> self(this);
    // The lambda captures nothing and takes both pointers as parameters, because parameters are
    // copied into the coroutine's frame. Captures would live in the local object "run", which is
    // gone once openLog() returns while the task may still be waiting.
    auto run = [](QPointer<EngineStatusChip> self, QPointer<EngineProcessManager> engine) -> QCoro::Task<void> {
        const bool opened = co_await engine->openLog();
        // The chip may have been deleted during the wait, so its pointer is tested before the
        // notice is placed on it.
        if (!opened && self)
            BottomNotice::show(self, noLogNotice, ColorRole::accentDeep, 4000);
    };
    startDetached(run(self, engine), "EngineStatusChip", "Opening the engine log");
}

// The task holds the manager but not the chip, so a restart under way doesn't depend on the chip
// staying alive.
void EngineStatusChip::restart()
{
    QPointer<EngineProcessManager> engine = m_engine;
    if (!engine)
        return;
    auto run = [](QPointer<EngineProcessManager> engine) -> QCoro::Task<void> {
        engine->stopEngine();
        // Stopping may run slots connected to the manager, so the QPointer is tested again before
        // the engine is started.
        if (engine)
            co_await engine->ensureEngineRunning();
    };
    startDetached(run(engine), "EngineStatusChip", "Restarting the engine");
}

// CloudStatusChip

CloudStatusChip::CloudStatusChip(bool cloudConnected, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TopBarCloudChip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString tone = cloudConnected ? QStringLiteral("topbar-cyan") : QStringLiteral("warning");
    m_icon = MaterialIcons::label(QStringLiteral("cloud_done"), 14, this, tone);
    row->addWidget(m_icon);
    m_label = new ElidingLabel(this);
    m_label->setFullText(cloudConnected ? QStringLiteral("Cloud: Connected") : QStringLiteral("Cloud: Offline"));
    m_label->setFont(Typography::font(TextRole::fieldLabel));
    // A plain setProperty() is enough here because the label has not been polished yet;
    // setConnected() goes through AppStyleSheet for the later changes.
    m_label->setProperty("tone", cloudConnected ? "topbar-cyan" : "muted");
    // Its two short texts are never cut: the engine's chip beside it gives way.
    const QFontMetrics metrics(m_label->font());
    // The wider of the two texts sets the minimum, so the chip has room for either one after
    // setConnected(). The metrics come from the label's font, so this has to follow setFont(). Two
    // pixels are added as slack.
    m_label->setMinimumWidth(std::max(metrics.horizontalAdvance(QStringLiteral("Cloud: Connected")),
                                      metrics.horizontalAdvance(QStringLiteral("Cloud: Offline")))
                             + 2);
    row->addWidget(m_label);
}

void CloudStatusChip::setConnected(bool cloudConnected)
{
    m_label->setFullText(cloudConnected ? QStringLiteral("Cloud: Connected") : QStringLiteral("Cloud: Offline"));
    AppStyleSheet::setStyleProperty(m_icon, "tone", cloudConnected ? "topbar-cyan" : "warning");
    AppStyleSheet::setStyleProperty(m_label, "tone", cloudConnected ? "topbar-cyan" : "muted");
}

QString CloudStatusChip::text() const
{
    return m_label->fullText();
}

// DownloadsTopBarButton

DownloadsTopBarButton::DownloadsTopBarButton(ModelDownloadService *downloads, QWidget *parent)
    : RowButton(parent), m_downloads(downloads)
{
    setObjectName(QStringLiteral("TopBarDownloads"));
    row()->setContentsMargins(7, 0, 7, 0);
    auto *iconBox = new QWidget(this);
    iconBox->setFixedSize(22, 22);
    // The ring and the icon lie over each other in a fixed box without a layout, so both get their
    // geometry by hand. Hiding the ring therefore doesn't move the icon.
    m_ring = new CircularProgressIndicator(iconBox);
    m_ring->setGeometry(0, 0, 22, 22);
    m_ring->setStrokeWidth(2);
    m_ring->setColorRole(ColorRole::topbarTeal);
    m_icon = MaterialIcons::label(QStringLiteral("download"), 16, iconBox, QStringLiteral("muted"));
    m_icon->setGeometry(0, 0, 22, 22);
    m_icon->setAlignment(Qt::AlignCenter);
    row()->addWidget(iconBox);
    m_dot = new QWidget(this);
    m_dot->setObjectName(QStringLiteral("TopBarDownloadsDot"));
    m_dot->setAttribute(Qt::WA_StyledBackground);
    m_dot->setFixedSize(6, 6);
    row()->addWidget(m_dot);
    // The state is read once before connecting, so a button made during a download starts in the
    // active look. That first apply() isn't counted in m_rebuilds.
    m_active = m_downloads && m_downloads->hasActiveDownloads();
    if (m_downloads) {
        connect(m_downloads, &ModelDownloadService::globalProgress, this, [this] {
            const bool active = m_downloads && m_downloads->hasActiveDownloads();
            // Progress can be reported many times during one download. Returning here spares the
            // restyling unless the first download has started or the last one has ended.
            if (active == m_active)
                return;
            m_active = active;
            ++m_rebuilds;
            apply();
        });
    }
    apply();
}

void DownloadsTopBarButton::apply()
{
    m_ring->setVisible(m_active);
    m_dot->setVisible(m_active);
    AppStyleSheet::setStyleProperty(this, "tone", m_active ? "active" : "idle");
    AppStyleSheet::setStyleProperty(m_icon, "tone", m_active ? "topbar-teal" : "muted");
    const QString tip = m_active ? activeTip : idleTip;
    setToolTip(tip);
    setAccessibleName(tip);
    // The dot sits in the row, and a hidden widget takes no room there, so the button's width
    // changes with the state.
    updateGeometry();
}

// ThemeSwitch

ThemeSwitch::ThemeSwitch(bool isDark, QWidget *parent) : QToolButton(parent), m_isDark(isDark)
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setCursor(Qt::PointingHandCursor);
}

// This is the one place where the shown theme changes: a press doesn't touch m_isDark, so the
// owner has to call this once the theme has switched.
void ThemeSwitch::setDark(bool isDark)
{
    if (isDark == m_isDark)
        return;
    m_isDark = isDark;
    update();
}

QSize ThemeSwitch::sizeHint() const
{
    return {168, kPillHeight};
}

void ThemeSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels, which keeps its straight
    // edges sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    painter.setPen(QPen(themeColor(ColorRole::cardBorder), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, radius, radius);
    const qreal half = frame.width() / 2;
    // The halves: the sun and the moon drawn as icon glyphs, so that they show without
    // a colour emoji font.
    const struct
    {
        QString glyph;
        QString word;
        bool selected;
    } halves[2] = {
        {QStringLiteral("light_mode"), QStringLiteral("Light"), !m_isDark},
        {QStringLiteral("dark_mode"), QStringLiteral("Dark"), m_isDark},
    };
    for (int i = 0; i < 2; ++i) {
        // Each half is inset by 2 from the frame. At 168 by 30 the frame is 167 by 29 and a half
        // 83.5 wide, so the areas start at 2.5 and 86, each 79.5 wide and 25 high.
        const QRectF area(frame.left() + i * half + 2, frame.top() + 2, half - 4, frame.height() - 4);
        if (halves[i].selected)
            fillAccentGradient(painter, area, area.height() / 2);
        painter.setPen(themeColor(halves[i].selected ? ColorRole::onAccent : ColorRole::muted));
        const QFont textFont = Typography::font(halves[i].selected ? TextRole::captionStrong : TextRole::caption);
        const int wordWidth = QFontMetrics(textFont).horizontalAdvance(halves[i].word);
        // Centres the glyph (13), the gap (4) and the word as one group. With a word 30 wide the
        // group is 47, so in the first half, centred at 42.25, it starts at 18.75. The word then
        // starts 17 further on.
        const qreal start = area.center().x() - (13 + 4 + wordWidth) / 2.0;
        painter.setFont(MaterialIcons::font(13));
        painter.drawText(QRectF(start, area.top(), 13, area.height()), Qt::AlignCenter, halves[i].glyph);
        painter.setFont(textFont);
        painter.drawText(QRectF(start + 17, area.top(), wordWidth + 2, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         halves[i].word);
    }
    if (hasFocus())
        drawFocusRing(painter, rect(), radius);
}
