#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPixmap>

#include <optional>

#include "models/generation_item.h"

class QToolButton;

// The full-size view of a result's picture: a modal layer over the window on an 85 %
// black backdrop, inset 24 from its edges, with the picture (rounded 12) in a pan-and-
// zoom viewer and a close button in the top-right corner. A click on the backdrop closes
// it as well. The picture is decoded off the loop after the view opens.
class PictureLightbox : public QDialog
{
    Q_OBJECT
public:
    static constexpr int inset = 24;
    static constexpr double minScale = 0.8;
    static constexpr double maxScale = 2.5;

    PictureLightbox(QByteArray imageBytes, QWidget *window);
    // The same for a library file, read off the loop after the view opens.
    PictureLightbox(const StoredMediaFile &file, QWidget *window);

    bool hasPicture() const { return !m_picture.isNull(); }
    double scale() const { return m_scale; }
    QToolButton *closeButton() const { return m_close; }
    // The picture's place (device-independent pixels) at the current zoom and pan.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QRectF viewport() const;
    void setUp(QWidget *window);
    void startDecoding(QByteArray bytes, std::optional<QString> file = std::nullopt);

    QPixmap m_picture;
    // The window beneath as it was when the view opened, where translucent windows do not
    // show it (else null).
    QPixmap m_behind;
    QToolButton *m_close = nullptr;
    double m_scale = 1.0;
    QPointF m_pan;
    QPointF m_pressAt;
    QPointF m_panAtPress;
    bool m_dragging = false;
    bool m_moved = false;
};
