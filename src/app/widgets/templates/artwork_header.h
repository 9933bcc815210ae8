#pragma once

#include <QPixmap>
#include <QWidget>

#include "models/image_template.h"

class QLabel;

// The line grid over an image template's artwork: faint white lines every 24 pixels.
class ArtworkGridPainter
{
public:
    void paint(QPainter &painter, const QSize &size) const;
};

// The artwork header of an image template card: the template's gradient with a line
// grid and a darkening towards the bottom, the category and "8K PHOTO" along the top, a
// sparkle in the centre, and the title with model and ratio along the bottom.
class ArtworkHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal topRadius = 11;

    explicit ArtworkHeader(ImageTemplate template_, QWidget *parent = nullptr);

    QString titleText() const;
    QLabel *categoryLabel() const { return m_category; }

    // The artwork of a template at `size`: drawn by paintArtwork into a picture kept in the
    // application's picture cache, by size, pixel ratio, colours and the theme's roles.
    static QPixmap artwork(const QSize &size, qreal devicePixelRatio, const QList<quint32> &gradientColors);
    static void paintArtwork(QPainter &painter, const QSize &size, const QList<quint32> &gradientColors);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    ImageTemplate m_template;
    QLabel *m_category = nullptr;
    QWidget *m_photoBadge = nullptr;
    QLabel *m_orb = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_caption = nullptr;
};
