// The icon helper draws Material Icons glyphs by ligature name.
#include <QFontInfo>
#include <QLabel>
#include <QPixmapCache>
#include <QtTest>

#include "widgets/common/material_icons.h"

class TestMaterialIcons : public QObject
{
    Q_OBJECT

private slots:
    void fontIsFound()
    {
        QVERIFY(MaterialIcons::isAvailable());
        QCOMPARE(QFontInfo(MaterialIcons::font(24)).family(), MaterialIcons::family);
    }

    void ligatureBecomesOneGlyph_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("auto_awesome") << "auto_awesome";
        QTest::newRow("error_outline") << "error_outline";
        QTest::newRow("check_circle_outline") << "check_circle_outline";
        QTest::newRow("info_outline") << "info_outline";
        QTest::newRow("close") << "close";
    }

    void ligatureBecomesOneGlyph()
    {
        QFETCH(QString, name);
        // One 24 px glyph is 24 px wide; the letters of the name would be far wider.
        const QFontMetrics metrics(MaterialIcons::font(24));
        QVERIFY2(metrics.horizontalAdvance(name) <= 25, qPrintable(QString::number(metrics.horizontalAdvance(name))));
    }

    void pixmapHasInk()
    {
        const QImage image = MaterialIcons::pixmap(QStringLiteral("auto_awesome"), 24, Qt::white).toImage();
        QCOMPARE(image.size(), QSize(24, 24));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        QVERIFY(inked > 20);
    }

    // A glyph is drawn once per name, size, colour and pixel ratio: asking again gives
    // the same picture, and each of the four makes a picture of its own (after a theme
    // change a row or a button must never show the glyph in the old colour).
    void pixmapIsKeptPerGlyph_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("samePicture");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("same again") << "star" << 15 << QColor(0xF5, 0xB9, 0x42) << 1.0 << true << QSize(15, 15);
        QTest::newRow("other colour") << "star" << 15 << QColor(0x20, 0x40, 0xE0) << 1.0 << false << QSize(15, 15);
        QTest::newRow("colour only in alpha")
            << "star" << 15 << QColor(0xF5, 0xB9, 0x42, 0x80) << 1.0 << false << QSize(15, 15);
        QTest::newRow("other size") << "star" << 18 << QColor(0xF5, 0xB9, 0x42) << 1.0 << false << QSize(18, 18);
        QTest::newRow("other ratio") << "star" << 15 << QColor(0xF5, 0xB9, 0x42) << 2.0 << false << QSize(30, 30);
        QTest::newRow("fractional ratio") << "star" << 15 << QColor(0xF5, 0xB9, 0x42) << 1.5 << false << QSize(23, 23);
        QTest::newRow("other glyph") << "close" << 15 << QColor(0xF5, 0xB9, 0x42) << 1.0 << false << QSize(15, 15);
    }
    void pixmapIsKeptPerGlyph()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QColor, color);
        QFETCH(qreal, ratio);
        QFETCH(bool, samePicture);
        QFETCH(QSize, pixels);
        const QPixmap first = MaterialIcons::pixmap(QStringLiteral("star"), 15, QColor(0xF5, 0xB9, 0x42));
        const QPixmap asked = MaterialIcons::pixmap(name, size, color, ratio);
        QCOMPARE(asked.cacheKey() == first.cacheKey(), samePicture);
        QCOMPARE(asked.size(), pixels);
        QCOMPARE(asked.devicePixelRatio(), ratio);
        // The ink is the colour asked for.
        const QImage image = asked.toImage().convertToFormat(QImage::Format_ARGB32);
        QRgb densest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(densest))
                    densest = image.pixel(x, y);
        QCOMPARE(qAlpha(densest), color.alpha());
        // (Within what storing a translucent colour premultiplied rounds away.)
        QVERIFY(qAbs(qRed(densest) - color.red()) <= 2 && qAbs(qGreen(densest) - color.green()) <= 2
                && qAbs(qBlue(densest) - color.blue()) <= 2);
        if (!samePicture)
            QVERIFY(asked.toImage() != first.toImage());
    }

    // The cache may drop pictures at any time: the glyph is then drawn again, the same.
    void pixmapDrawnAgainAfterTheCacheIsEmptied()
    {
        const QPixmap kept = MaterialIcons::pixmap(QStringLiteral("auto_awesome"), 24, Qt::white, 2.0);
        QPixmapCache::clear();
        const QPixmap again = MaterialIcons::pixmap(QStringLiteral("auto_awesome"), 24, Qt::white, 2.0);
        QVERIFY(again.cacheKey() != kept.cacheKey());
        QCOMPARE(again.toImage(), kept.toImage());
        QCOMPARE(again.devicePixelRatio(), 2.0);
    }

    void labelIsSquare()
    {
        std::unique_ptr<QLabel> label(MaterialIcons::label(QStringLiteral("close"), 16));
        QCOMPARE(label->size(), QSize(16, 16));
        QCOMPARE(label->text(), QStringLiteral("close"));
    }
};

QTEST_MAIN(TestMaterialIcons)
#include "tst_material_icons.moc"
