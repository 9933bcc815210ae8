#pragma once

#include "widgets/common/eliding_label.h"

// The pieces of the composer's attachment cards and try-on slots: the square thumbnail
// or icon tile, a one-line title cut with an ellipsis, and the card itself.
#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QString>

#include "theme/color_roles.h"

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// A square that shows a picture cropped to fill it, or an icon on a tinted tile when
// there is none; optionally a small round play mark over the picture. Colours are
// read from the theme when it paints.
class AttachmentThumb : public QWidget
{
    Q_OBJECT
public:
    AttachmentThumb(int side, const QString &iconName, ColorRole tone, QWidget *parent = nullptr);

    // Decodes the picture (on a worker thread when it is large); empty bytes or bytes
    // that are no picture show the icon tile. The same buffer again costs nothing.
    void setImageBytes(const QByteArray &bytes);
    void setPlayMark(bool shown);
    bool showsPicture() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    QString m_iconName;
    ColorRole m_tone;
    bool m_playMark = false;
    QByteArray m_bytes;
    QImage m_image;
    quint64 m_decodeSequence = 0;
};

// A rounded, tinted card: a 44 by 44 thumbnail, a title line with a small badge, a
// second line, and a close button at the right.
class AttachmentCard : public QFrame
{
    Q_OBJECT
public:
    // `tone` names the tint in the style sheet ("info", "warning", "accent", "success").
    AttachmentCard(const QString &tone, const QString &iconName, ColorRole iconRole, const QString &closeToolTip,
                   QWidget *parent = nullptr);

    AttachmentThumb *thumb() const { return m_thumb; }
    ElidingLabel *title() const { return m_title; }
    QLabel *badge() const { return m_badge; }
    QToolButton *closeButton() const { return m_close; }
    // The title row, for a leading glyph.
    QHBoxLayout *titleRow() const { return m_titleRow; }
    // Places the widget that makes up the second line.
    void setSecondLine(QWidget *line);

private:
    AttachmentThumb *m_thumb;
    ElidingLabel *m_title;
    QLabel *m_badge;
    QToolButton *m_close;
    QHBoxLayout *m_titleRow;
    QVBoxLayout *m_text;
};
