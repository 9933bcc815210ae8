// The icon helper draws Material Icons glyphs by ligature name.
#include <QFontInfo>
#include <QLabel>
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

    void labelIsSquare()
    {
        std::unique_ptr<QLabel> label(MaterialIcons::label(QStringLiteral("close"), 16));
        QCOMPARE(label->size(), QSize(16, 16));
        QCOMPARE(label->text(), QStringLiteral("close"));
    }
};

QTEST_MAIN(TestMaterialIcons)
#include "tst_material_icons.moc"
