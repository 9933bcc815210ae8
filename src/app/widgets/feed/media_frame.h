#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QHBoxLayout;
class QPainter;

// The framed picture or video of a completed result: at most 440 × 560, rounded 18, a
// thin border and a soft shadow; the picture fitted inside (contain). The video layer
// draws the poster (or a dark box with a film icon), the round play button and the
// "WAN 2.2 MP4" badge. While the pointer is over it, a dark pill of buttons shows
// 12 above its bottom edge.
class MediaFrame : public QWidget
{
    Q_OBJECT
public:
    enum class Layer { picture, video };
    static constexpr int maxWidth = 440;
    static constexpr int maxHeight = 560;
    static constexpr int shadow = 6;    // room for the shadow around the frame
    static const QSize placeholderSize; // 320 × 240

    // The frame's size for an aspect ratio text ("16:9"); square when it cannot be read.
    static QSize frameSizeFor(const QString &aspectRatio);

    // `hasSource`: a picture is expected (from memory or the network).
    MediaFrame(Layer layer, bool hasSource, const QString &aspectRatio, QWidget *parent = nullptr);

    Layer layer() const { return m_layer; }
    // Sizes the frame for another aspect ratio (a frame made ahead for a record to come).
    void setAspectRatio(const QString &aspectRatio);
    // The content box in device-independent pixels (without the shadow).
    QSize contentSize() const;
    // The picture, fitted and cut to the frame's corners (FeedPictures::decodeFramed).
    void setPicture(const QPixmap &picture);
    static constexpr int radius = 18;
    void dropPicture();
    bool hasPicture() const { return !m_picture.isNull(); }
    // The picture could not be loaded or decoded: the placeholder takes its place.
    void setBroken();
    bool isBroken() const { return m_broken; }
    bool hasSource() const { return m_hasSource; }

    // The pill of hover buttons (owned by the frame); shown while hovering.
    QWidget *overlay() const { return m_overlay; }
    QHBoxLayout *overlayRow() const { return m_overlayRow; }
    void setOverlayShown(bool shown);

    QSize sizeHint() const override;

    // How many chromes (what lies under and over a picture, shared by the frames of one
    // size) were drawn so far (for tests and benchmarks).
    static int chromesDrawn();

signals:
    void tapped();
    void hoverChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static QSize fittedFrameSize(const QString &aspectRatio);
    // The content box this frame's layer and source take for an aspect ratio.
    QSize frameSizeOf(const QString &aspectRatio) const;
    void placeOverlay();
    QString chromeKey(qreal dpr) const;
    // Everything under the picture: the shadow, the fill and the placeholder icon.
    void render(QPainter &painter) const;
    void drawVideoMarks(QPainter &painter, const QRectF &box) const;
    void applySize();

    Layer m_layer;
    bool m_hasSource;
    QSize m_frameSize;
    QPixmap m_picture;
    bool m_broken = false;
    QWidget *m_overlay = nullptr;
    QHBoxLayout *m_overlayRow = nullptr;
};
