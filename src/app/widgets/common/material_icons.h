#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Glyphs of the Material Icons font, named by their ligature ("auto_awesome",
// "close"). The font comes from the system's font configuration; when it is not
// registered there, from the installed font file found under the XDG data folders.
namespace MaterialIcons {

inline const QString family = QStringLiteral("Material Icons");

// Whether the font could be found (the glyphs draw as their names otherwise).
bool isAvailable();

// The icon font at a pixel size.
QFont font(qreal pixelSize);

// A label that shows one glyph; its colour comes from the label's palette
// (WindowText) unless one is given.
QLabel *label(const QString &name, qreal pixelSize, QWidget *parent = nullptr,
              const QColor &color = QColor());

// The glyph drawn into a square image, e.g. for a button's icon.
QPixmap pixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon icon(const QString &name, int pixelSize, const QColor &color);

} // namespace MaterialIcons
