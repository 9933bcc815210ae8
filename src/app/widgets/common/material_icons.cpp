#include "widgets/common/material_icons.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>

namespace MaterialIcons {

namespace {

// Where the Debian package puts the font, relative to a data folder.
const QString installedFont =
    QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

bool ensureLoaded()
{
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(family))
            return true;
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation, installedFont);
        return !file.isEmpty() && QFontDatabase::addApplicationFont(file) >= 0;
    }();
    return loaded;
}

} // namespace

bool isAvailable()
{
    return ensureLoaded();
}

QFont font(qreal pixelSize)
{
    ensureLoaded();
    QFont result(family);
    result.setPixelSize(qMax(1, qRound(pixelSize)));
    // A missing glyph must not be drawn from another font as the ligature's letters.
    result.setStyleStrategy(QFont::NoFontMerging);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

QLabel *label(const QString &name, qreal pixelSize, QWidget *parent, const QColor &color)
{
    auto *glyph = new QLabel(name, parent);
    glyph->setFont(font(pixelSize));
    glyph->setAlignment(Qt::AlignCenter);
    const int side = qCeil(pixelSize);
    glyph->setFixedSize(side, side);
    glyph->setTextFormat(Qt::PlainText);
    if (color.isValid()) {
        QPalette palette = glyph->palette();
        palette.setColor(QPalette::WindowText, color);
        glyph->setPalette(palette);
    }
    glyph->setAccessibleName(name);
    return glyph;
}

QPixmap pixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    const int side = qCeil(pixelSize * devicePixelRatio);
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
    return image;
}

QIcon icon(const QString &name, int pixelSize, const QColor &color)
{
    QIcon result;
    result.addPixmap(pixmap(name, pixelSize, color, 1.0));
    result.addPixmap(pixmap(name, pixelSize, color, 2.0));
    return result;
}

} // namespace MaterialIcons
