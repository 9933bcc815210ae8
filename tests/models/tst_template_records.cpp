/*
 * Checks the values that image and video template records derive from their stored fields: try-on
 * detection, badge and guidance texts, the category icon, the need for an attachment, and how
 * decimals are written out. Each test is a pair of slots: the one ending in _data fills a table,
 * and Qt Test runs its partner once per row, where QFETCH reads the columns by name. Two small
 * builders turn a row into a record, and the result is compared with the row's expected values.
 * Rows share no state, so they can be added or reordered freely.
 */
#include <QtTest>

#include "models/image_template.h"
#include "models/template_texts.h"
#include "models/video_template.h"

namespace {
// Fields not named here stay as default construction leaves them, so a test that depends on
// another field has to set it itself.
ImageTemplate imageTemplate(const QString &model, const QString &category, double cfg, int steps)
{
    ImageTemplate t;
    t.modelName = model;
    t.category = category;
    t.cfg = cfg;
    t.steps = steps;
    return t;
}

VideoTemplate videoTemplate(const QString &model, double cfg, int steps)
{
    VideoTemplate t;
    t.modelName = model;
    t.cfg = cfg;
    t.steps = steps;
    return t;
}
} // namespace

class TestTemplateRecords : public QObject
{
    Q_OBJECT
private slots:
    // Values are streamed in the order of the addColumn calls, and their types must match the
    // columns. A plain string literal is stored as a QString, so it fits the text columns.
    void imageTemplateValues_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("cfg");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("tryOn");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("guidance");
        const QString tryOnGuidance = QStringLiteral(
            "Virtual Try-On requires both a Person photo and a Garment photo. Please attach both "
            "using the buttons below.");
        // The guidance for a try-on model carries no numbers: the 2.0 and 30 of this row appear
        // nowhere in the expected text.
        QTest::newRow("try-on") << "FASHN VTON 1.5" << 2.0 << 30 << true << "Requires Person & Garment (Try-On)"
                                << tryOnGuidance;
        QTest::newRow("kontext") << "FLUX.1 Kontext [dev]" << 3.5 << 28 << false << "Text-to-Image (Ready)"
                                 << "Settings loaded (CFG: 3.5, Steps: 28). Click Generate to create!";
        // A whole number keeps one decimal, so 4.0 must read "4.0" and not "4".
        QTest::newRow("integral cfg") << "SDXL Base 1.0" << 4.0 << 30 << false << "Text-to-Image (Ready)"
                                      << "Settings loaded (CFG: 4.0, Steps: 30). Click Generate to create!";
        // Detection is case-sensitive, so this name gets the ordinary texts. The value 7.25 also
        // shows that a second decimal is kept and not rounded away.
        QTest::newRow("lower-case fashn is not try-on")
            << "fashn vton" << 7.25 << 8 << false << "Text-to-Image (Ready)"
            << "Settings loaded (CFG: 7.25, Steps: 8). Click Generate to create!";
    }
    void imageTemplateValues()
    {
        QFETCH(QString, model);
        QFETCH(double, cfg);
        QFETCH(int, steps);
        QFETCH(bool, tryOn);
        QFETCH(QString, badge);
        QFETCH(QString, guidance);
        const ImageTemplate t = imageTemplate(model, "Architecture", cfg, steps);
        QCOMPARE(t.isTryOnModel(), tryOn);
        QCOMPARE(t.attachmentBadgeLabel(), badge);
        QCOMPARE(t.attachmentGuidance(), guidance);
    }

    // The category is matched as a whole string. The last three rows, with another letter case, a
    // longer name that begins with a known one, and an empty name, fall back to "image".
    void iconByCategory_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("outlined");
        QTest::newRow("portrait") << "Portrait & Character"
                                  << "face_retouching_natural" << false;
        // The one row that expects the outlined style.
        QTest::newRow("product") << "Product & Commercial"
                                 << "shopping_bag" << true;
        QTest::newRow("anime") << "Anime & Fantasy"
                               << "auto_awesome" << false;
        QTest::newRow("fashion") << "Fashion & Try-On"
                                 << "checkroom" << false;
        QTest::newRow("architecture") << "Architecture"
                                      << "apartment" << false;
        QTest::newRow("nature") << "Nature & Macro"
                                << "nature_people" << false;
        QTest::newRow("sci-fi") << "Sci-Fi & 3D"
                                << "view_in_ar" << false;
        QTest::newRow("cinematic") << "Cinematic Still"
                                   << "camera_indoor" << false;
        QTest::newRow("other case") << "architecture"
                                    << "image" << false;
        QTest::newRow("similar name") << "Architecture & Nature"
                                      << "image" << false;
        QTest::newRow("empty") << ""
                               << "image" << false;
    }
    void iconByCategory()
    {
        QFETCH(QString, category);
        QFETCH(QString, icon);
        QFETCH(bool, outlined);
        const MaterialIcon got = imageTemplate("m", category, 1, 1).icon();
        QCOMPARE(got.name, icon);
        // Reducing the style to a bool lets the table use a plain bool column instead of one of
        // the enum type.
        QCOMPARE(got.style == MaterialIcon::Style::outlined, outlined);
    }

    void videoTemplateValues_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("requiresAttachment");
        QTest::addColumn<QString>("guidance");
        QTest::newRow("t2v") << "Wan 2.1 T2V 1.3B" << false
                             << "Settings loaded (CFG: 5.0, Steps: 30). Click Animate or attach an "
                                "optional image.";
        QTest::newRow("i2v") << "Wan 2.1 I2V 14B" << true
                             << QStringLiteral("Please attach an input image using the photo icon "
                                               "\U0001F4F7 to animate.");
        // The variation selector U+FE0F after the picture symbol is part of the compared text;
        // without it the strings differ.
        QTest::newRow("flf2v") << "Wan 2.1 FLF2V 14B" << true
                               << QStringLiteral("Please attach both start and end frame images "
                                                 "\U0001F5BC\uFE0F before generating.");
        QTest::newRow("animate") << "Wan 2.2 Animate 14B" << true
                                 << QStringLiteral("Please attach a character image or driving "
                                                   "motion video \U0001F3AC.");
        // The trailing space makes this a different name from the i2v row, so no attachment is
        // required and the settings text appears.
        QTest::newRow("near name") << "Wan 2.1 I2V 14B " << false
                                   << "Settings loaded (CFG: 5.0, Steps: 30). Click Animate or "
                                      "attach an optional image.";
    }
    void videoTemplateValues()
    {
        QFETCH(QString, model);
        QFETCH(bool, requiresAttachment);
        QFETCH(QString, guidance);
        // The integer 5 becomes the double 5.0, which the guidance prints as "CFG: 5.0".
        const VideoTemplate t = videoTemplate(model, 5, 30);
        QCOMPARE(t.requiresAttachment(), requiresAttachment);
        QCOMPARE(t.attachmentGuidance(), guidance);
    }

    void shortestDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("3.5") << 3.5 << "3.5";
        QTest::newRow("4") << 4.0 << "4.0";
        // 0.1 has no exact binary form, so printing it at full precision would give a long tail of
        // digits. The shortest text that stands for the same double is expected.
        QTest::newRow("0.1") << 0.1 << "0.1";
        QTest::newRow("7.25") << 7.25 << "7.25";
        QTest::newRow("12") << 12.0 << "12.0";
    }
    void shortestDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(TemplateTexts::shortestDecimal(value), text);
    }
};

// Runs with a QCoreApplication and no GUI, so widgets cannot be used in these tests. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTemplateRecords)
#include "tst_template_records.moc"
