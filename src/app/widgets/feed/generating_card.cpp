// The progress card of a running generation.

#include "widgets/feed/generating_card.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/accent_gradient.h"
#include "theme/color_roles.h"
#include "theme/material_color_scheme.h"
#include "theme/taverin_theme.h"
#include "widgets/common/looping_value.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {

// The pulsing chip: a red dot and the status text; its fill and border follow the pulse.
class StatusChip : public QWidget
{
public:
    // The chip keeps a pointer to the card's pulse value instead of a copy, so a plain update() is
    // enough to draw the newest one. The pointer has to stay valid for as long as the chip can be
    // painted.
    StatusChip(QWidget *parent, const double *pulse) : QWidget(parent), m_pulse(pulse)
    {
        setObjectName(QStringLiteral("generatingStatusChip"));
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(11);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        setFont(f);
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The width is the left margin 12, the dot 7, the gap 6, the text and the right margin 12:
        // a text of 100 px gives 137. paintEvent() starts the text at x = 25, the sum of the first
        // three, so the two must change together.
        return {12 + 7 + 6 + fm.horizontalAdvance(m_text) + 12, std::max(26, fm.height() + 10)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double v = *m_pulse;
        const QColor red = themeColor(ColorRole::accentDeep);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the 1 px border lies inside the widget and on whole
        // pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // At a pulse of 0 the border has an alpha of 0.35 and the fill 0.12; at 1 they reach 0.70
        // and 0.22.
        p.setPen(QPen(withAlpha(red, 0.35 + 0.35 * v), 1));
        p.setBrush(withAlpha(red, 0.12 + 0.1 * v));
        p.drawRoundedRect(r, 16, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(QRectF(12, height() / 2.0 - 3.5, 7, 7));
        p.setPen(themeColor(ColorRole::danger));
        p.setFont(font());
        p.drawText(QRectF(25, 0, width() - 25, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    const double *m_pulse;
    QString m_text;
};

// The 44 × 44 red square behind the phase icon.
class PhaseTile : public QWidget
{
public:
    explicit PhaseTile(QWidget *parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillAccentGradient(p, QRectF(rect()), 12, ColorRole::accentDeep, ColorRole::accent, true);
    }
};

// The 6 px progress bar, filled in red to the fraction.
class ProgressStrip : public QWidget
{
public:
    explicit ProgressStrip(QWidget *parent) : QWidget(parent) { setFixedHeight(6); }
    void setFraction(double fraction)
    {
        // The card sets the fraction on each tick, and an unchanged one needs no repaint.
        if (fraction == m_fraction)
            return;
        m_fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themeColor(ColorRole::accentTrack));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        p.setBrush(themeColor(ColorRole::accentDeep));
        // The radius is half the 6 px height, which makes the ends round. At a width of 400 a
        // fraction of 0.25 fills 100 px.
        p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 3, 3);
    }

private:
    double m_fraction = 0;
};

} // namespace

void GeneratingCard::setOptions(const Options &options)
{
    m_options = options;
    m_clockTimer.setInterval(m_options.clockInterval);
    // The controller's period covers the way up and back, so a half period of 1400 ms is passed as
    // 2800. The constructor converts its default in the same way.
    m_pulseController->setPeriod(int(m_options.pulseHalfPeriod.count() * 2));
}

GeneratingCard::GeneratingCard(std::shared_ptr<GenerationItem> item, bool isDark, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_isDark(isDark)
{
    setObjectName(QStringLiteral("generatingCard"));
    setAttribute(Qt::WA_StyledBackground);
    setMaximumWidth(440);
    setMinimumHeight(310);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_elapsedSeconds = GeneratingProgress::elapsedSince(m_item->timestamp, QDateTime::currentDateTime());

    // The clock is set up here but not started; showEvent() does that, so a card built ahead and
    // kept hidden does not tick.
    m_clockTimer.setInterval(m_options.clockInterval);
    connect(&m_clockTimer, &QTimer::timeout, this, &GeneratingCard::tick);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    m_statusChip = new StatusChip(this, &m_pulse);
    // The status dot pulses while the chip shows.
    m_pulseController = new LoopingValue(m_statusChip, int(m_options.pulseHalfPeriod.count() * 2),
                                         LoopingValue::Shape::thereAndBack);
    m_pulseController->onValue = [this](qreal value) {
        // Stored before the update, because the chip reads m_pulse through its pointer when it
        // paints.
        m_pulse = value;
        m_statusChip->update();
    };
    m_pulseController->setRunning(true);
    header->addWidget(m_statusChip);
    header->addStretch(1);
    m_model = plainLabel(m_item->modelName);
    m_model->setObjectName(QStringLiteral("generatingModelChip"));
    m_model->setWordWrap(false);
    header->addWidget(m_model);
    column->addLayout(header);
    column->addSpacing(20);

    auto *phase = new QHBoxLayout;
    phase->setSpacing(14);
    auto *tile = new PhaseTile(this);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_phaseIcon = MaterialIcons::label(QStringLiteral("lightbulb"), 22, tile, QStringLiteral("on-accent"));
    m_phaseIcon->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(m_phaseIcon);
    phase->addWidget(tile, 0, Qt::AlignTop);
    auto *phaseTexts = new QVBoxLayout;
    phaseTexts->setSpacing(3);
    m_phaseTitle = plainLabel(QString(), {.objectName = QStringLiteral("generatingPhaseTitle")});
    m_phaseDetail = plainLabel(QString(), {.objectName = QStringLiteral("generatingPhaseDetail")});
    phaseTexts->addWidget(m_phaseTitle);
    phaseTexts->addWidget(m_phaseDetail);
    phase->addLayout(phaseTexts, 1);
    column->addLayout(phase);
    column->addSpacing(18);

    auto *progressRow = new QHBoxLayout;
    QLabel *progressLabel = plainLabel(QStringLiteral("Progress"));
    progressLabel->setObjectName(QStringLiteral("generatingProgressLabel"));
    progressRow->addWidget(progressLabel);
    progressRow->addStretch(1);
    m_percent = plainLabel(QString(), {.objectName = QStringLiteral("generatingPercent")});
    m_percent->setWordWrap(false);
    progressRow->addWidget(m_percent);
    column->addLayout(progressRow);
    column->addSpacing(6);
    m_bar = new ProgressStrip(this);
    column->addWidget(m_bar);
    column->addSpacing(16);

    auto *times = new QWidget(this);
    times->setObjectName(QStringLiteral("generatingTimes"));
    times->setAttribute(Qt::WA_StyledBackground);
    auto *timesRow = new QHBoxLayout(times);
    timesRow->setContentsMargins(12, 10, 12, 10);
    timesRow->setSpacing(6);
    timesRow->addWidget(MaterialIcons::label(QStringLiteral("timer"), 14, times, QStringLiteral("muted")));
    m_elapsed = plainLabel(QString(), {.objectName = QStringLiteral("generatingElapsed")});
    m_elapsed->setWordWrap(false);
    timesRow->addWidget(m_elapsed);
    timesRow->addStretch(1);
    timesRow->addWidget(MaterialIcons::label(QStringLiteral("hourglass_top"), 14, times, QStringLiteral("danger")));
    m_estimate = plainLabel(QString(), {.objectName = QStringLiteral("generatingEstimate")});
    m_estimate->setWordWrap(false);
    timesRow->addWidget(m_estimate);
    column->addWidget(times);
    column->addSpacing(10);

    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(6);
    infoRow->addWidget(MaterialIcons::label(QStringLiteral("info"), 14, this, QStringLiteral("muted")), 0,
                       Qt::AlignTop);
    m_info = plainLabel(QString(), {.objectName = QStringLiteral("generatingInfo")});
    infoRow->addWidget(m_info, 1);
    column->addLayout(infoRow);
    column->addStretch(1);

    // Fills the labels that were created empty above and replaces the first phase icon. It touches
    // the chip, the bar and the labels, so it has to come after the last of them is made.
    refresh();
}

GeneratingCard::~GeneratingCard()
{
    m_clockTimer.stop();
}

void GeneratingCard::setItem(std::shared_ptr<GenerationItem> item)
{
    // The record is dereferenced right below and again on each refresh, so it must not be null.
    m_item = std::move(item);
    m_isDark = TaverinTheme::isDark(this);
    m_model->setText(m_item->modelName);
    // Taken over as it is, without the maximum used in showEvent(): the new record may be younger
    // than the one shown before, and its time then has to go down.
    m_elapsedSeconds = GeneratingProgress::elapsedSince(m_item->timestamp, QDateTime::currentDateTime());
    refresh();
}

GeneratingProgress GeneratingCard::progress() const
{
    // Worked out from the second count and the record at each call; nothing of the result is
    // stored, so there is no second state to keep in step.
    return GeneratingProgress::at(m_elapsedSeconds, m_item->modelName, m_item->isVideo, m_item->isAudio);
}

bool GeneratingCard::isPulseRunning() const
{
    return m_pulseController->isRunning();
}

void GeneratingCard::refresh()
{
    // One snapshot feeds the texts, the percentage and the bar, so that they agree with each
    // other.
    const GeneratingProgress p = progress();
    // The header knows the chip and the bar just as QWidget, since their classes are local to this
    // file. The casts rely on the constructor having made exactly these types.
    static_cast<StatusChip *>(m_statusChip)->setText(p.statusText());
    m_phaseIcon->setText(p.phaseIcon);
    m_phaseTitle->setText(p.phaseTitle);
    m_phaseDetail->setText(p.phaseDetail);
    m_percent->setText(QString::number(p.percent) + QStringLiteral("%"));
    static_cast<ProgressStrip *>(m_bar)->setFraction(p.fraction);
    m_elapsed->setText(p.elapsedLine());
    m_estimate->setText(p.estimateLine());
    m_info->setText(p.infoText());
}

void GeneratingCard::tick()
{
    // Counts ticks, not time: the interval is taken to be a second. With a clockInterval of 100 ms
    // the shown time runs ten times as fast.
    ++m_elapsedSeconds;
    refresh();
}

void GeneratingCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hidden, the card missed its ticks: take up the real time again.
    m_elapsedSeconds = std::max(m_elapsedSeconds,
                                GeneratingProgress::elapsedSince(m_item->timestamp, QDateTime::currentDateTime()));
    // The larger of the counted and the real time was taken, so the progress does not step back:
    // 40 counted seconds and 95 real ones continue at 95. Refreshed at once, as the first tick is
    // still a full interval away.
    refresh();
    m_clockTimer.setInterval(m_options.clockInterval);
    m_clockTimer.start();
}

void GeneratingCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clockTimer.stop();
}
