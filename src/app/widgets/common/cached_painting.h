#pragma once

// A widget that keeps its own painting as a picture and copies it while its look stays
// the same: a feed scrolls by repainting everything in view on every step, and laying
// out and drawing texts and styled outlines costs far more than copying them.

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace CachedPaintingParts {
// Whether an event may change how a widget looks: its style, palette, font, size,
// enabled state, focus, the pointer over it, a press, a key.
bool changesLook(QEvent::Type type);
// What any widget's look depends on: its size, pixel ratio, palette, state, and the
// `tone` the style sheet matches.
QString stateKey(const QWidget *widget);
// A clear picture of the widget's size and pixel ratio (`picture` itself when it fits).
void clearFor(const QWidget *widget, QPixmap &picture);
} // namespace CachedPaintingParts

// `Base` painted through a kept picture, which `paintPicture` draws: the same as the
// widget's own painting, into another painter. The picture is drawn anew when an event
// may have changed the look, or when the key of the look changed (`paintingKey` adds
// what a kind of widget shows, such as a label's text). The background the style gives
// the widget is painted as always, under the picture. A widget that cannot be drawn so
// for now (`canKeepPicture`) paints as its base class does.
template<class Base>
class CachedPainting : public Base
{
public:
    using Base::Base;

protected:
    virtual QString paintingKey() const { return {}; }
    virtual bool canKeepPicture() const { return true; }
    // Draws what the widget's paint event would, with `painter` on the picture.
    virtual void paintPicture(QPainter &painter) = 0;

    void paintEvent(QPaintEvent *event) final
    {
        if (!canKeepPicture()) {
            m_picture = QPixmap();
            Base::paintEvent(event);
            return;
        }
        const QString key = CachedPaintingParts::stateKey(this) + paintingKey();
        if (m_picture.isNull() || key != m_key) {
            CachedPaintingParts::clearFor(this, m_picture);
            QPainter painter(&m_picture);
            painter.setFont(this->font());
            painter.setPen(this->palette().color(this->foregroundRole()));
            painter.setLayoutDirection(this->layoutDirection());
            paintPicture(painter);
            m_key = key;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
    }

    bool event(QEvent *event) override
    {
        if (CachedPaintingParts::changesLook(event->type()))
            m_picture = QPixmap();
        return Base::event(event);
    }

private:
    QPixmap m_picture;
    QString m_key;
};

// A plain-text label painted through a kept picture, in the colours its palette holds:
// for a label a style sheet colours, the sheet's colours, as long as they do not change
// with a pseudo-state such as :hover (Qt's label asks the style sheet for them on every
// paint). A label that shows rich text or a picture, has a frame, an indent or a buddy,
// or whose text can be selected, paints as any label does.
class CachedLabel : public CachedPainting<QLabel>
{
public:
    // Shows its text as plain text, as every label of the views does.
    explicit CachedLabel(QWidget *parent = nullptr);

protected:
    QString paintingKey() const override;
    bool canKeepPicture() const override;
    void paintPicture(QPainter &painter) override;
};
