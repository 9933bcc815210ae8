#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "theme/color_roles.h"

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

// A label that shows one glyph in the colour the style sheet gives it: the text colour
// of its place, or of `tone` ("danger", "success", "info", "warning", "muted", …).
// Assistive technology meets it as a picture without text, never its ligature; a view
// where it alone says what something means names it (setAccessibleName).
QLabel *label(const QString &name, qreal pixelSize, QWidget *parent = nullptr, const QString &tone = QString());
// Makes `glyph`, a new plain-text label without a text (plainLabel's, or a subclass that
// shows plain text), such a label; returns it.
QLabel *makeGlyph(QLabel *glyph, const QString &name, qreal pixelSize, const QString &tone = QString());

// The glyph drawn into a square image. Each glyph, size, colour and ratio is drawn once
// and kept in Qt's pixmap cache: asking again returns the same picture.
QPixmap pixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);
// A button icon whose glyph takes the colour of `role` in the theme in effect each time
// it is drawn, so it follows theme changes.
QIcon icon(const QString &name, int pixelSize, ColorRole role);

} // namespace MaterialIcons
