#include "widgets/common/material_icons.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QVariant>

#include "widgets/common/plain_label.h"

namespace MaterialIcons {

namespace {

// Where the Debian package puts the font, relative to a data folder.
const QString installedFont = QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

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

// Draws the glyph at paint time in the current colour of its role.
class GlyphIconEngine : public QIconEngine
{
public:
    GlyphIconEngine(QString name, int pixelSize, ColorRole role)
        : m_name(std::move(name)), m_pixelSize(pixelSize), m_role(role)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font(qMin(rect.width(), rect.height())));
        painter->setPen(colour(mode));
        painter->drawText(rect, Qt::AlignCenter, m_name);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = qMin(size.width(), size.height());
        QPixmap image = MaterialIcons::pixmap(m_name, side, colour(mode), scale);
        return image;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(m_pixelSize, qMin(size.width(), size.height()));
        return QSize(side, side);
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_name, m_pixelSize, m_role); }
    QString iconName() override { return m_name; }

private:
    QColor colour(QIcon::Mode mode) const
    {
        QColor value = themeColor(m_role);
        if (mode == QIcon::Disabled)
            value.setAlphaF(value.alphaF() * 0.38f);
        return value;
    }

    QString m_name;
    int m_pixelSize;
    ColorRole m_role;
};

// What assistive technology reads of a glyph label: a picture without text. Its ligature
// ("more_vert") is how the font draws it, not what it means, so it is never read: the
// label has a name only where the view gave it the name of what it means.
class GlyphAccessible : public QAccessibleWidget
{
public:
    explicit GlyphAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Description:
            return QAccessibleWidget::text(t);
        default:
            return {};
        }
    }
};

QAccessibleInterface *glyphAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("QLabel") && object && object->isWidgetType() && object->property("glyph").toBool())
        return new GlyphAccessible(static_cast<QWidget *>(object));
    return nullptr;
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

QLabel *label(const QString &name, qreal pixelSize, QWidget *parent, const QString &tone)
{
    return makeGlyph(plainLabel(QString(), {.wrap = false, .parent = parent}), name, pixelSize, tone);
}

QLabel *makeGlyph(QLabel *glyph, const QString &name, qreal pixelSize, const QString &tone)
{
    // Before the first glyph label can be asked for its interface.
    static const bool installed = [] {
        QAccessible::installFactory(glyphAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Marked before it has a text: setting the text tells assistive technology, which then
    // asks for the label's interface, and the mark decides which interface it gets.
    glyph->setProperty("glyph", true);
    glyph->setText(name);
    glyph->setFont(font(pixelSize));
    glyph->setAlignment(Qt::AlignCenter);
    const int side = qCeil(pixelSize);
    glyph->setFixedSize(side, side);
    if (!tone.isEmpty())
        glyph->setProperty("tone", tone);
    return glyph;
}

QPixmap pixmap(const QString &name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    // Shaping a ligature costs far more than copying its picture (every icon button and
    // project row asks for one each time it paints).
    const QString key = QStringLiteral("MaterialIcons:%1:%2:%3:%4")
                            .arg(name)
                            .arg(pixelSize)
                            .arg(quint64(color.rgba64()), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const int side = qCeil(pixelSize * devicePixelRatio);
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
    painter.end();
    QPixmapCache::insert(key, image);
    return image;
}

QIcon icon(const QString &name, int pixelSize, ColorRole role)
{
    return QIcon(new GlyphIconEngine(name, pixelSize, role));
}

} // namespace MaterialIcons
