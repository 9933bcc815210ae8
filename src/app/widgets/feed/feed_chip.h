#pragma once

#include <QPixmap>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

#include "theme/color_roles.h"
#include "widgets/common/cached_painting.h"

// One painted chip or tag of a result bubble: an optional glyph (or a 34 × 34 tile with
// a glyph or a picture), a text and an optional italic tail, on a tint of a colour
// role. Cheap to build: one widget, no children. A chip with a click action takes the
// keyboard focus with Tab and runs it on Return or Space as well. Painted through a kept
// picture: a scroll repaints every chip in view.
class FeedChip : public CachedPainting<QWidget>
{
    Q_OBJECT
public:
    struct Look
    {
        ColorRole textRole = ColorRole::feedMuted;
        ColorRole fillRole = ColorRole::feedMuted;
        double fillAlpha = 0.12;  // 0: no fill
        double borderAlpha = 0.0; // 0: no border
        int radius = 8;
        int textPixels = 11;
        int iconPixels = 12;
        bool bold = false;
        int padX = 8;
        int padY = 4;
    };

    FeedChip(const QString &text, const Look &look, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QString italicTail() const { return m_tail; }
    QString fullText() const { return m_text + m_tail; }
    QString glyph() const { return m_glyph; }
    bool hasTile() const { return m_tile; }

    void setText(const QString &text);
    void setGlyph(const QString &name);
    void setItalicTail(const QString &tail);
    // A 34 × 34 tile in front of the text, showing a glyph or (once set) a picture.
    void setTile(const QString &glyph);
    void setTilePicture(const QPixmap &picture);
    // Cut the text with an ellipsis beyond this width.
    void setMaximumTextWidth(int width);
    void setOnClick(std::function<void()> onClick);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintPicture(QPainter &p) override;
    QString paintingKey() const override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont textFont(bool italic) const;
    int leadingWidth() const;

    QString m_text;
    QString m_tail;
    QString m_glyph;
    Look m_look;
    bool m_tile = false;
    QString m_tileGlyph;
    QPixmap m_tilePicture;
    int m_maxTextWidth = 0;
    std::function<void()> m_onClick;
};

// The small round red avatar with white initials.
class FeedAvatar : public QWidget
{
    Q_OBJECT
public:
    FeedAvatar(const QString &initials, int side, QWidget *parent = nullptr);
    QString initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
};

// A circular button with a white icon; the tooltip is its only text and its
// accessible name.
class FeedIconButton : public QToolButton
{
    Q_OBJECT
public:
    FeedIconButton(const QString &icon, const QString &tooltip, std::function<void()> onTap, QWidget *parent = nullptr);
    QString iconName() const { return m_icon; }

private:
    QString m_icon;
};
