#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <cmath>

// A rounded panel with a frosted ground: a blurred picture of what lies beneath it
// under the theme's translucent panel fill. What lies beneath is the overlay's parent
// and the siblings stacked under the overlay (the overlay is this panel or the
// floating widget that holds it); the panel's own children are never part of it.
//
// The panel is not opaque, so whenever it paints, the window has just painted what lies
// beneath it into its backing store: the panel reads those pixels there, in its own
// paint, and blurs them (a change beneath shows in the same frame, and nothing beneath
// is painted twice). A repaint beneath that touches only the margin the blur reaches
// across asks the panel to paint again. Where the panel paints into anything but the
// window's backing store (under a graphics effect), it takes its picture as before: it
// renders what lies beneath, at most once per frame. A picture of the window drawn a band
// at a time (WindowPicture: a theme change's new picture) is one picture: the panel
// renders what lies beneath once for it, and draws every band of it from that look.
class FrostedPanel : public QFrame
{
    Q_OBJECT
public:
    explicit FrostedPanel(QWidget *parent = nullptr);

    // The floating widget this panel belongs to (itself when unset).
    void setOverlay(QWidget *overlay);

    // The blurred picture at the panel's size (null before the first one).
    QImage backdrop() const { return m_backdrop; }
    // Takes a new picture now instead of at the next frame.
    void refreshNow();

    // A look beneath taken apart from a paint is due (the panel paints through a
    // graphics effect).
    bool refreshPending() const { return m_timer.isActive(); }
    // The shortest time between two pictures taken apart; tests and benchmarks shrink it.
    int frameIntervalMs = 16;
    // How many pictures were taken, and the time the last one took.
    int refreshCount() const { return m_refreshCount; }
    qint64 lastRefreshNs() const { return m_lastRefreshNs; }
    // The time all looks beneath took, also those that found nothing new.
    qint64 totalRefreshNs() const { return m_totalRefreshNs; }
    // How many times what lies beneath was rendered apart (not read from the backing
    // store), also those that found nothing new.
    int renderCount() const { return m_renderCount; }

    // A box average of `image` down to `size`, each pixel the mean of the block of
    // pixels it covers.
    static QImage shrink(const QImage &image, QSize size);
    // `source` (in pixels of `image`) drawn over a picture of `size`, each pixel weighed
    // from the four nearest (bilinear; edges repeat their last pixel).
    static QImage enlarge(const QImage &image, const QRectF &source, QSize size);
    // A separable box blur of `passes` passes of radius `radius` (in pixels of the
    // image), close to a Gaussian; edges repeat their last pixel.
    static QImage boxBlur(QImage image, int radius, int passes);

    static constexpr qreal grabScale = 0.25; // the picture is taken at a quarter size
    static constexpr int blurRadius = 3;     // in quarter-size pixels
    static constexpr int blurPasses = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *overlay() const { return m_overlay ? m_overlay.data() : const_cast<FrostedPanel *>(this); }
    QWidget *host() const { return overlay()->parentWidget(); }
    // How far the blur carries a pixel, in the host's pixels: the margin looked at around
    // the panel.
    static int blurReach() { return int(std::ceil(blurRadius * blurPasses / grabScale)); }
    QRect grabRect() const;
    void schedule();
    bool isBeneath(QWidget *widget) const;
    // Reads what lies beneath from the backing store the painter paints into: read;
    // elsewhere when the painter paints a picture someone takes of the window; cannot
    // when the panel paints through a graphics effect or the store holds no image.
    enum class Look { read, elsewhere, cannot };
    Look lookBeneathWhilePainting(QPainter &painter, const QRegion &painted);
    // What is stacked above the overlay, in the host's coordinates.
    QRegion coveredFromAbove() const;
    // The blurred picture of `raw` (taken at `area`, host coordinates) at the panel's
    // size; false when `raw` is the picture it has already.
    bool makeBackdrop(QImage raw, const QRect &area);

    QPointer<QWidget> m_overlay;
    QTimer m_timer;
    QTimer m_marginCheck;  // after a paint pass that painted beneath, but not the panel
    QRect m_marginPainted; // what it painted there, in the host's coordinates
    QElapsedTimer m_sinceRefresh;
    QImage m_raw;    // the quarter-size picture before blurring
    QRect m_rawRect; // where it was taken, in the host's coordinates
    QImage m_backdrop;
    QImage m_beneath;    // the backing store's pixels beneath, at full size
    QRect m_beneathRect; // where they lie, in the host's coordinates
    QImage m_corners;    // the rounded corners' mask at the backdrop's size
    bool m_grabbing = false;
    bool m_paintedBeneath = false; // something beneath painted since the last look
    bool m_direct = true;          // false once a paint could not read what lies beneath from the backing store
    bool m_filtering = false;
    // The picture drawn a band at a time that the panel last rendered what lies beneath
    // for (WindowPicture), and the device it paints into.
    quint64 m_renderedForPicture = 0;
    const QPaintDevice *m_pictureDevice = nullptr;
    int m_refreshCount = 0;
    int m_renderCount = 0;
    qint64 m_lastRefreshNs = 0;
    qint64 m_totalRefreshNs = 0;
};
