#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

#include "models/video_template.h"

class LoopingValue;

class QPainter;

// The corner radii a preview is clipped to.
struct PreviewCornerRadii
{
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomLeft = 0;
    qreal bottomRight = 0;

    // The two top corners rounded, the bottom ones square.
    static PreviewCornerRadii top(qreal radius) { return {radius, radius, 0, 0}; }
    bool operator==(const PreviewCornerRadii &) const = default;
};

// The scanlines over a preview: 1-pixel lines of faint white every 8 pixels.
class VideoScanlinePainter
{
public:
    explicit VideoScanlinePainter(double progress) : m_progress(progress) {}

    double progress() const { return m_progress; }
    void paint(QPainter &painter, const QSize &size) const;
    // Every animation frame gives a new progress, and with it a repaint.
    bool shouldRepaint(const VideoScanlinePainter &old) const { return old.m_progress != m_progress; }

private:
    double m_progress;
};

// A looping, soundless stand-in for a video template's clip, styled as a recording
// monitor: the template's gradient sliding over a 4-second cycle, scanlines, "REC" with
// a counter, "NO SOUND", the title, camera motion and duration, and a progress bar. It
// decodes nothing and loads nothing; it animates only while shown.
class SilentVideoPreviewPlayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cycleMs = 4000;
    static constexpr qreal defaultRadius = 10;

    // `aspectRatio` is width / height (16:9 when none); no radii: the top corners
    // rounded with 10.
    explicit SilentVideoPreviewPlayer(VideoTemplate template_, double aspectRatio = 16.0 / 9.0,
                                      std::optional<PreviewCornerRadii> borderRadius = std::nullopt,
                                      QWidget *parent = nullptr);

    const VideoTemplate &videoTemplate() const { return m_template; }
    double aspectRatio() const { return m_aspectRatio; }
    const PreviewCornerRadii &borderRadius() const { return m_radii; }

    // The animation value now (0 before the first showing).
    double value() const;
    bool isAnimating() const;

    // "REC 00:0<s>" with s = ⌊3.99·v⌋ + 1 limited to 1..4.
    static QString recCounterText(double v);
    // The dot is bright while ⌊2·v⌋ is even (the first 2 seconds of a cycle).
    static bool recDotBright(double v);

    // One frame of the preview at animation value v, filling `size`.
    static void paintFrame(QPainter &painter, const QSize &size, const VideoTemplate &template_, double v,
                           const PreviewCornerRadii &radii, const QFont &baseFont);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VideoTemplate m_template;
    double m_aspectRatio;
    PreviewCornerRadii m_radii;
    LoopingValue *_animController = nullptr;
};
