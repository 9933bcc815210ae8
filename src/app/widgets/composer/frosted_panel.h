#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTimer>

// A rounded panel with a frosted ground: a blurred picture of what lies beneath it
// under the theme's translucent panel fill. What lies beneath is the overlay's parent
// and the siblings stacked under the overlay (the overlay is this panel or the
// floating widget that holds it); the panel's own children are never part of it. The
// picture follows what is beneath: any repaint there that touches the panel's area
// asks for a new one, at most once per frame.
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

    // The shortest time between two pictures; tests and benchmarks shrink it.
    int frameIntervalMs = 16;
    // How many pictures were taken, and the time the last one took.
    int refreshCount() const { return m_refreshCount; }
    qint64 lastRefreshNs() const { return m_lastRefreshNs; }
    // The time all looks beneath took, also those that found nothing new.
    qint64 totalRefreshNs() const { return m_totalRefreshNs; }

    // A separable box blur of `passes` passes of radius `radius` (in pixels of the
    // image), close to a Gaussian; edges repeat their last pixel.
    static QImage boxBlur(QImage image, int radius, int passes);

    static constexpr qreal grabScale = 0.25;   // the picture is taken at a quarter size
    static constexpr int blurRadius = 3;        // in quarter-size pixels
    static constexpr int blurPasses = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *overlay() const { return m_overlay ? m_overlay.data() : const_cast<FrostedPanel *>(this); }
    QWidget *host() const { return overlay()->parentWidget(); }
    QRect grabRect() const;
    void schedule();
    bool isBeneath(QWidget *widget) const;

    QPointer<QWidget> m_overlay;
    QTimer m_timer;
    QElapsedTimer m_sinceRefresh;
    QImage m_raw;        // the quarter-size picture before blurring
    QRect m_rawRect;     // where it was taken, in the host's coordinates
    QImage m_backdrop;
    bool m_grabbing = false;
    bool m_filtering = false;
    int m_refreshCount = 0;
    qint64 m_lastRefreshNs = 0;
    qint64 m_totalRefreshNs = 0;
};
