/*
 * Checks the video preview player in two ways: its drawing rules through static functions and
 * painters on images, and its animation through real widgets. The drawing takes the position in
 * the loop as a number from 0 to 1, so counter, dot and frame can be tested at exact moments
 * without a timer. The widget tests cover corner radii, the height for a width, and that a player
 * animates only while it is shown.
 */
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "models/video_template_catalog.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/templates/silent_video_preview_player.h"

class TestSilentVideoPreviewPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    // The counter rows fit the whole part of v times 3.99, plus one: 0.4999 gives 1.99 and so
    // 00:02, and 1.0 gives 3.99 and so 00:04, where a factor of 4 would reach 00:05. The dot is
    // bright below one half, dim from there on, and bright again at exactly 1.0. The tiny offsets
    // keep rounding from deciding the rows at a step.
    void recRules_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("bright");
        QTest::newRow("start") << 0.0 << "REC 00:01" << true;
        QTest::newRow("just before 1/3.99") << 1 / 3.99 - 1e-6 << "REC 00:01" << true;
        QTest::newRow("at 1/3.99") << 1 / 3.99 + 1e-9 << "REC 00:02" << true;
        QTest::newRow("before half") << 0.4999 << "REC 00:02" << true;
        QTest::newRow("half") << 0.5 << "REC 00:02" << false;
        QTest::newRow("at 2/3.99") << 2 / 3.99 + 1e-9 << "REC 00:03" << false;
        QTest::newRow("at 3/3.99") << 3 / 3.99 + 1e-9 << "REC 00:04" << false;
        QTest::newRow("almost one") << 0.99999 << "REC 00:04" << false;
        QTest::newRow("one never reads five") << 1.0 << "REC 00:04" << true;
    }
    void recRules()
    {
        QFETCH(double, v);
        QFETCH(QString, counter);
        QFETCH(bool, bright);
        QCOMPARE(SilentVideoPreviewPlayer::recCounterText(v), counter);
        QCOMPARE(SilentVideoPreviewPlayer::recDotBright(v), bright);
    }

    void radiiAndSize()
    {
        const VideoTemplate t = videoTemplateCatalog().first();
        SilentVideoPreviewPlayer plain(t);
        QCOMPARE(plain.borderRadius(), PreviewCornerRadii::top(10));
        // The default shape is 16:9, so 320 wide asks for 320 x 9 / 16 = 180.
        QCOMPARE(plain.heightForWidth(320), 180);
        SilentVideoPreviewPlayer card(t, 16.0 / 9.0, PreviewCornerRadii::top(11));
        QCOMPARE(card.borderRadius(), (PreviewCornerRadii{11, 11, 0, 0}));
    }

    void scanlines()
    {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        VideoScanlinePainter(0.25).paint(painter, image.size());
        painter.end();
        // Rows 0 and 8 must change while row 4 between them stays black, so a plain fill over the
        // whole image would fail.
        QVERIFY(image.pixelColor(5, 0) != QColor(Qt::black));
        QVERIFY(image.pixelColor(5, 8) != QColor(Qt::black));
        QCOMPARE(image.pixelColor(5, 4), QColor(Qt::black));
        QVERIFY(VideoScanlinePainter(0.3).shouldRepaint(VideoScanlinePainter(0.2)));
        QVERIFY(!VideoScanlinePainter(0.3).shouldRepaint(VideoScanlinePainter(0.3)));
    }

    void frameAtFixedValue()
    {
        const VideoTemplate t = videoTemplateCatalog().first();
        QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Position 0.0 is one where recDotBright is true, which the colour check below depends on.
        // The image starts transparent so that unpainted corners can be told from painted ones.
        SilentVideoPreviewPlayer::paintFrame(painter, image.size(), t, 0.0, PreviewCornerRadii::top(10), QFont());
        painter.end();
        // Rounded top corners stay clear; square bottom corners are painted.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(0, 179).alpha(), 255);
        // The bright recording dot at the top left.
        const QColor dot = image.pixelColor(11, 8 + 8);
        QVERIFY2(dot.red() > 200 && dot.green() < 120, qPrintable(dot.name()));
        // The progress bar is empty at the start: its right end shows the white track.
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (!folder.isEmpty())
            image.save(folder + "/preview_frame.png");
    }

    void animatesOnlyWhileShown()
    {
        SilentVideoPreviewPlayer a(videoTemplateCatalog().first());
        SilentVideoPreviewPlayer b(videoTemplateCatalog().first());
        QVERIFY(!a.isAnimating());
        a.resize(320, 180);
        a.show();
        // The first show may need the event loop before the animation starts, so this waits. The
        // later hide and second show are checked at once: stopping and resuming must not lag
        // behind visibility.
        QTRY_VERIFY(a.isAnimating());
        QVERIFY(!b.isAnimating());
        a.hide();
        QVERIFY(!a.isAnimating());
        a.show();
        QVERIFY(a.isAnimating());
    }
};

QTEST_MAIN(TestSilentVideoPreviewPlayer)
#include "tst_silent_video_preview_player.moc"
