#pragma once

#include <QColor>
#include <QWidget>

#include <array>

class AnimatedValue;

// The speech card's waveform strip: 24 bars from a fixed table of heights, taller and
// in accent red while the speech plays, lower and muted while idle. A change of state
// moves each bar to its new height and colour over 150 + 20 × i ms (left to right);
// the bars stand still while the sound plays.
class SpeechWaveform : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barCount = 24;
    static const std::array<int, barCount> baseHeights;
    static double playingHeight(int bar) { return baseHeights[size_t(bar)] * 0.8 + 4; }
    static double idleHeight(int bar) { return baseHeights[size_t(bar)] * 0.55; }
    static int barDurationMs(int bar) { return 150 + 20 * bar; }

    explicit SpeechWaveform(bool playing, QWidget *parent = nullptr);
    ~SpeechWaveform() override;

    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing);
    // How far bar i is on its way to the playing look (0 idle, 1 playing).
    double barMix(int bar) const { return m_mix[size_t(bar)]; }
    double barHeight(int bar) const;
    QColor barColor(int bar) const;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_playing;
    std::array<double, barCount> m_mix{};
    std::array<AnimatedValue *, barCount> m_animations{};
};
