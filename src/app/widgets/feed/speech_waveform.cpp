// The speech card's 24-bar waveform strip and its left-to-right state change.
#include "widgets/feed/speech_waveform.h"

#include <QPainter>
#include "theme/color_roles.h"
#include "widgets/common/animated_value.h"

// Draws a strip of bars whose height and colour blend between an idle and a playing look. Each bar
// has its own mix in m_mix, which its AnimatedValue writes and barHeight and barColor read for
// painting. setPlaying starts all the animations together; later bars take longer, so the change
// settles from left to right.
const std::array<int, SpeechWaveform::barCount> SpeechWaveform::baseHeights{
    8, 14, 22, 10, 18, 28, 16, 24, 12, 20, 26, 14, 22, 30, 18, 24, 12, 20, 16, 26, 18, 14, 10, 6};

SpeechWaveform::SpeechWaveform(bool playing, QWidget *parent) : QWidget(parent), m_playing(playing)
{
    setObjectName(QStringLiteral("feedSpeechWaveform"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(38);
    setMinimumWidth(barCount * 5);
    // Filled before the animations are made, since each takes its starting value from here.
    m_mix.fill(playing ? 1.0 : 0.0);
    for (int i = 0; i < barCount; ++i) {
        auto *animation = new AnimatedValue(this, barDurationMs(i), m_mix[size_t(i)], QEasingCurve::OutCubic);
        animation->onValue = [this, i](qreal value) { m_mix[size_t(i)] = value; };
        m_animations[size_t(i)] = animation;
    }
}

SpeechWaveform::~SpeechWaveform()
{
    // The animations are children, deleted after m_mix is gone; stopped here, none can write to it
    // in between.
    for (AnimatedValue *animation : m_animations)
        animation->animation()->stop();
}

void SpeechWaveform::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    for (AnimatedValue *animation : m_animations)
        animation->animateTo(playing ? 1.0 : 0.0);
}

bool SpeechWaveform::isAnimating() const
{
    for (const AnimatedValue *animation : m_animations)
        if (animation->isRunning())
            return true;
    return false;
}

double SpeechWaveform::barHeight(int bar) const
{
    const double m = m_mix[size_t(bar)];
    // Bar 5 has base 28: 15.4 idle and 26.4 playing, so 20.9 at a mix of 0.5.
    return idleHeight(bar) + (playingHeight(bar) - idleHeight(bar)) * m;
}

QColor SpeechWaveform::barColor(int bar) const
{
    const double m = m_mix[size_t(bar)];
    QColor idle = themeColor(ColorRole::feedMuted);
    idle.setAlphaF(0.45f);
    const QColor playing = themeColor(ColorRole::feedAccent);
    return QColor::fromRgbF(float(idle.redF() + (playing.redF() - idle.redF()) * m),
                            float(idle.greenF() + (playing.greenF() - idle.greenF()) * m),
                            float(idle.blueF() + (playing.blueF() - idle.blueF()) * m),
                            float(idle.alphaF() + (playing.alphaF() - idle.alphaF()) * m));
}

void SpeechWaveform::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double inner = width() - 16.0;
    const double step = inner / barCount;
    for (int i = 0; i < barCount; ++i) {
        const double h = barHeight(i);
        // Each 3 wide bar is centred in its step: at width 256 the step is 10 and bar 0 starts at
        // 11.5.
        const double x = 8.0 + step * i + (step - 3.0) / 2.0;
        p.setBrush(barColor(i));
        p.drawRoundedRect(QRectF(x, (height() - h) / 2.0, 3.0, h), 2, 2);
    }
}
