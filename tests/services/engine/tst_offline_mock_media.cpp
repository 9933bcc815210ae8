/*
 * Checks the media that the offline mock makes up: a tiny PNG, a WAV tone and the picture sizes
 * for aspect ratios. The files are decoded or read byte by byte, so a wrong header is noticed as
 * well as wrong content.
 */
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <numbers>

#include "services/engine/offline_mock.h"

class TestOfflineMockMedia : public QObject
{
    Q_OBJECT
private slots:
    void builtInPlaceholderIsOneGreenPixel()
    {
        const QByteArray png = OfflineMock::builtInPlaceholderPng();
        QCOMPARE(png.size(), 70);
        QImage image;
        QVERIFY(image.loadFromData(png, "PNG"));
        QCOMPARE(image.size(), QSize(1, 1));
        const QColor pixel = image.pixelColor(0, 0);
        QCOMPARE(pixel.red(), 0);
        QCOMPARE(pixel.green(), 255);
        QCOMPARE(pixel.blue(), 0);
        // 127 of 255 is about half, so the green pixel is see-through.
        QCOMPARE(pixel.alpha(), 127);
    }

    void mockWavIsOneSecondOfTone()
    {
        const QByteArray wav = OfflineMock::_createMockWavBytes();
        // One second at 24000 samples of 2 bytes is 48000 bytes, plus a 44-byte header.
        QCOMPARE(wav.size(), 48044);
        // Reads header fields as little-endian, as WAV requires, whatever the byte order of the
        // machine.
        const auto le32 = [&wav](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        const auto le16 = [&wav](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out its own first 8 bytes: 48044 - 8 = 48036.
        QCOMPARE(le32(4), 48036u);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(le32(16), 16u);
        QCOMPARE(le16(20), quint16(1));
        QCOMPARE(le16(22), quint16(1));
        QCOMPARE(le32(24), 24000u);
        // Bytes per second: 24000 samples x 1 channel x 2 bytes.
        QCOMPARE(le32(28), 48000u);
        QCOMPARE(le16(32), quint16(2));
        QCOMPARE(le16(34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(le32(40), 48000u);
        // Covers the first and last samples and a few between them.
        for (int i : {0, 1, 13, 55, 23999}) {
            // Truncation goes toward zero: sample 1 is about 1129.8 and is stored as 1129, and
            // sample 23999 is about -1129.8 and is stored as -1129.
            const auto expected = qint16(std::trunc(std::sin(2 * std::numbers::pi * 440 * i / 24000) * 0.3 * 32767));
            QCOMPARE(qint16(le16(44 + 2 * i)), expected);
        }
    }

    void mockImageSizes_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QSize>("size");
        // Sides are multiples of 64, so the ratio is only approximate: 1344 / 768 is 1.75, not
        // 1.78.
        QTest::newRow("16:9") << "16:9" << QSize(1344, 768);
        QTest::newRow("9:16") << "9:16" << QSize(768, 1344);
        QTest::newRow("4:5") << "4:5" << QSize(896, 1152);
        QTest::newRow("1:1") << "1:1" << QSize(1024, 1024);
        // A ratio not in the list gets the upright 9:16 size, even a wide one such as 21:9.
        QTest::newRow("other") << "21:9" << QSize(768, 1344);
    }
    void mockImageSizes()
    {
        QFETCH(QString, ratio);
        QFETCH(QSize, size);
        QCOMPARE(OfflineMock::_dimsForRatio(ratio), size);
    }
};

QTEST_MAIN(TestOfflineMockMedia)
#include "tst_offline_mock_media.moc"
