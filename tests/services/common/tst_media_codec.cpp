/*
 * Compares MediaCodec's Base64 encoder and decoder with Qt's own, then checks data URL stripping
 * and the JSON text that EngineJsonWriter builds. Each test slot with a matching _data slot runs
 * once per row, and QFETCH reads the row's columns by name. The writer test looks at the raw start
 * of the body as well as at the parsed object, because key order shows only in the raw text.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include "services/engine/engine_json_writer.h"
#include "services/common/media_codec.h"

// (No raw string literals with backslashes here: moc misreads them.)
class TestMediaCodec : public QObject
{
    Q_OBJECT
private slots:
    void roundTripMatchesQt_data()
    {
        QTest::addColumn<int>("size");
        // The sizes 0 to 5 cover each remainder of a division by 3 twice, so encodings with no,
        // one and two pads all occur. The last size leaves remainder 1 and so ends a long text
        // with two pads.
        for (int size : {0, 1, 2, 3, 4, 5, 57, 1000, 65537, 3 * 1024 * 1024 + 1})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void roundTripMatchesQt()
    {
        QFETCH(int, size);
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeding with the size gives a row the same bytes on every run, so a failing row can be
        // repeated.
        QRandomGenerator generator(size);
        for (char &c : bytes)
            c = char(generator.bounded(256));
        const QByteArray encoded = MediaCodec::encodeBase64(bytes);
        QCOMPARE(encoded, bytes.toBase64());
        QCOMPARE(MediaCodec::decodeBase64(encoded), std::optional<QByteArray>(bytes));
        // Padding is optional.
        QByteArray unpadded = encoded;
        // Drops at most two pads: one byte encodes to two characters and "==", so two characters
        // remain.
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        QCOMPARE(MediaCodec::decodeBase64(unpadded), std::optional<QByteArray>(bytes));
    }

    void invalidTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("bad character") << QByteArray("QUJ@");
        QTest::newRow("space inside") << QByteArray("QU JD");
        QTest::newRow("line break") << QByteArray("QUJD\nQUJD");
        QTest::newRow("url alphabet") << QByteArray("QU-_");
        // Five characters are one full group of four plus one that carries six bits, too few for a
        // byte.
        QTest::newRow("one dangling character") << QByteArray("QUJDQ");
        QTest::newRow("three pads") << QByteArray("QQ===");
        QTest::newRow("pad in the middle") << QByteArray("QQ==QUJD");
        // Three data characters take one pad to fill the group of four; two pads make the length
        // five.
        QTest::newRow("wrong padding length") << QByteArray("QUJ==");
    }
    void invalidTextIsRefused()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!MediaCodec::decodeBase64(text));
    }

    void dataUrlPrefixIsDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png data URL") << "data:image/png;base64,iVBORw0K"
                                      << "iVBORw0K";
        QTest::newRow("plain") << "iVBORw0K"
                               << "iVBORw0K";
        QTest::newRow("last comma wins") << "a,b,c"
                                         << "c";
        QTest::newRow("trailing comma") << "data:,"
                                        << "";
    }
    void dataUrlPrefixIsDropped()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MediaCodec::stripDataUrl(text), expected);
        QCOMPARE(MediaCodec::stripDataUrl(text.toLatin1()), expected.toLatin1());
    }

    // "z" is added before "a" on purpose: QJsonObject sorts its keys, so a parsed object could not
    // show that insertion order was kept.
    void writerKeepsOrderAndEscapes()
    {
        EngineJsonWriter writer;
        writer.addText("z", "first");
        writer.add("a", 3);
        // A real keeps its fraction part, 3.0, while the integer above is written as 3.
        writer.addReal("real", 3.0);
        writer.addReal("fraction", 0.25);
        writer.addNull("none");
        writer.add("flag", true);
        writer.addText("quote", "say \"hi\" \\ \n");
        const QString big(300, QLatin1Char('A'));
        writer.addText("media", big + "==");
        // The same long run of plain letters, but with a non-ASCII letter and a quote at its very
        // end, so the escaping has to reach the last character.
        writer.addText("notMedia", QString(300, QLatin1Char('A')) + QStringLiteral("\u00e9\""));
        const QByteArray body = writer.finish();
        QVERIFY(body.startsWith("{\"z\":\"first\",\"a\":3,\"real\":3.0,\"fraction\":0.25,\"none\":null,\"flag\":true,"
                                "\"quote\":\"say \\\"hi\\\" \\\\ \\n\","));
        const QJsonObject parsed = QJsonDocument::fromJson(body).object();
        QCOMPARE(parsed.value("media").toString(), big + "==");
        QCOMPARE(parsed.value("notMedia").toString(), QString(300, QLatin1Char('A')) + QStringLiteral("\u00e9\""));
        QCOMPARE(EngineJsonWriter().finish(), QByteArray("{}"));
    }
};

QTEST_GUILESS_MAIN(TestMediaCodec)
#include "tst_media_codec.moc"
