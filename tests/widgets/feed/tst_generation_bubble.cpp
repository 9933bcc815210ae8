// The result bubble: its parts by status and media kind, chips and tags, the hover
// buttons, the speech card, the full view, Retry and the silent cloud save.
#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimeZone>

#include <memory>

#include "fixtures/workspace_fixture.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/common/idle_work.h"
#include "widgets/feed/bubble_actions.h"
#include "widgets/feed/feed_chip.h"
#include "widgets/feed/generating_card.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/media_frame.h"
#include "widgets/feed/picture_lightbox.h"
#include "widgets/feed/speech_waveform.h"

using Output = GenerationBubble::Output;
// Registers the enum with Qt's meta-type system, so that the table of outputByStatusAndMedia can
// hold it as a column and QFETCH can read it back. The macro specializes a Qt template and so has
// to stand at global scope, ahead of the anonymous namespace below.
Q_DECLARE_METATYPE(GenerationBubble::Output)
Q_DECLARE_METATYPE(GenerationStatus)

namespace {

// Encodes a one-colour picture into real PNG bytes in memory, so the bubbles run their true
// decoding path without a file on disk. Callers pass another size where the shape matters, such as
// 1600 by 900 for a large picture or 80 by 120 for a portrait attachment.
QByteArray pngBytes(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage made from a size holds uninitialized pixels. Filling it gives the same bytes on
    // each call, which the pixel comparisons between two bubbles rely on.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes through a pointer into bytes, so bytes is declared first and outlives it.
    // Saving needs the device open for writing, and the format is named because a buffer has no
    // file suffix to take it from.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Makes the base record that the tests alter before handing it to a bubble. Only a completed
// record gets picture bytes, so a test about an address alone must reset them, and a record copied
// from a generating one has none. The id is the same on each call, which matters wherever
// something is claimed once per id.
std::shared_ptr<GenerationItem> makeItem(GenerationStatus status = GenerationStatus::completed)
{
    auto item = std::make_shared<GenerationItem>();
    item->id = QStringLiteral("1700000000000");
    item->projectId = QStringLiteral("1");
    item->prompt = QStringLiteral("a lighthouse at dusk");
    item->aspectRatio = QStringLiteral("16:9");
    item->modelName = QStringLiteral("Flux Kontext Dev");
    // A fixed local time: the prompt bubble's details chip is expected to end in 07:05, whatever
    // the time zone of the machine.
    item->timestamp = QDateTime(QDate(2026, 3, 4), QTime(7, 5));
    item->status = status;
    if (status == GenerationStatus::completed)
        item->imageBytes = pngBytes();
    return item;
}

// Lists the chips in the order findChildren meets them, so the expected lists depend on the order
// in which the chips were added. isVisibleTo asks whether a chip would show if the window did, so
// the result does not depend on the window being on screen yet.
QStringList chipTexts(const QWidget *root)
{
    QStringList texts;
    for (const FeedChip *chip : root->findChildren<FeedChip *>())
        if (chip->isVisibleTo(root->window()))
            texts << chip->fullText();
    return texts;
}

// The object name keeps out the chips of the prompt bubble and the speech card. Visibility is not
// looked at here: an empty list means that no tag was built, not that tags are hidden.
QStringList tagsOf(const GenerationBubble &bubble)
{
    QStringList texts;
    for (const FeedChip *chip : bubble.findChildren<FeedChip *>(QStringLiteral("feedMetaTag")))
        texts << chip->text();
    return texts;
}

// Hidden buttons are listed too, and a button without a tooltip gives an empty string. An empty
// list therefore proves that no such button exists under root, which the tests use to show that
// hover buttons are not built early.
QStringList buttonTips(const QWidget *root)
{
    QStringList tips;
    for (const FeedIconButton *button : root->findChildren<FeedIconButton *>())
        tips << button->toolTip();
    return tips;
}

// Stands in for the mouse by sending the enter or leave event straight to the widget. sendEvent
// delivers before it returns, so a test can check the overlay on the next line, and the real
// cursor's place does not matter.
void hover(QWidget *widget, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(10, 10), QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
}

// Holds a bubble inside a window of its own for the length of a test. The window owns the bubble
// as its child, so the raw pointer is valid as long as this object lives and must not be deleted
// by the test. Without further arguments the bubble gets no controller and an empty retry
// callback.
struct Shown
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    GenerationBubble *bubble = nullptr;
    explicit Shown(std::shared_ptr<GenerationItem> item, std::function<void()> onRetry = {},
                   HomeController *controller = nullptr)
    {
        // The window has no layout, so the bubble's geometry is set by hand to the same 900 by
        // 1000. The bubble is added before show(), because a child added to a window that is
        // already visible stays hidden until it is shown itself.
        window->resize(900, 1000);
        bubble = new GenerationBubble(std::move(item), controller, std::move(onRetry), window.get());
        bubble->setGeometry(0, 0, 900, 1000);
        window->show();
    }
};

// What a bubble shows, part by part: each shown widget's class, name, place in the bubble,
// text and accessible name, sorted (a part built again comes later among the children).
QStringList partsOf(const QWidget *bubble)
{
    QStringList parts;
    for (const QWidget *part : bubble->findChildren<QWidget *>()) {
        if (!part->isVisibleTo(bubble))
            continue;
        // Places are taken relative to the bubble, so nested parts, and bubbles living in
        // different windows or at different offsets, can be compared line by line.
        const QRect place(part->mapTo(bubble, QPoint(0, 0)), part->size());
        const auto *label = qobject_cast<const QLabel *>(part);
        const auto *chip = qobject_cast<const FeedChip *>(part);
        // The shown text and the accessible name go in last and in a single arg() call. Put in
        // earlier, a prompt containing something like %3 would be taken for a placeholder by the
        // calls after it. Widgets that are neither label nor chip get an empty text and are told
        // apart by class, name and place.
        parts << QStringLiteral("%1 #%2 %3,%4 %5x%6 '%7' '%8'")
                     .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName())
                     .arg(place.x())
                     .arg(place.y())
                     .arg(place.width())
                     .arg(place.height())
                     .arg(label  ? label->text()
                          : chip ? chip->fullText()
                                 : QString(),
                          part->accessibleName());
    }
    parts.sort();
    return parts;
}

// A card whose clock and pulse stay put while a test looks at it.
void holdStill(GeneratingCard *card)
{
    // Starts from the card's own options, so only the two intervals change. With an hour between
    // ticks, neither the elapsed time nor the pulse can move between two grabs that are compared
    // pixel by pixel.
    GeneratingCard::Options still = card->options();
    still.clockInterval = std::chrono::hours(1);
    still.pulseHalfPeriod = std::chrono::hours(1);
    card->setOptions(still);
}

// The widgets made, the widgets polished and the paints of a picture with its picture
// inside a root, while it watches.
struct TreeEvents : QObject
{
    // The filter sits on the application rather than on root, because widgets made while it
    // watches could not have been given a filter beforehand. It therefore sees the events of the
    // whole program and has to sort out those of root's tree itself. root is not owned and must
    // outlive the watcher.
    explicit TreeEvents(QWidget *root) : root(root) { qApp->installEventFilter(this); }
    ~TreeEvents() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Drops events of plain objects and of widgets elsewhere, such as a second test window.
        // isAncestorOf stops at window borders, so a dialog opened from inside root is not counted
        // either.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != root && !root->isAncestorOf(widget)))
            return false;
        // ChildAdded goes to the parent, often while the child is still being constructed, so only
        // isWidgetType() is asked and not the child's class. Moving an existing widget to a new
        // parent sends the same event and counts as made.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++made;
        else if (event->type() == QEvent::Polish)
            ++polished;
        else if (auto *frame = qobject_cast<MediaFrame *>(widget);
                 frame && event->type() == QEvent::Paint && frame->hasPicture())
            ++picturePaints;
        // Returning false lets the event go on to its receiver: the watcher counts and changes
        // nothing.
        return false;
    }
    QWidget *root;
    int made = 0;
    int polished = 0;
    // The frame is asked at the moment of the paint, so paints of a still empty frame are left
    // out. That is what lets a test demand exactly one paint after the picture has arrived.
    int picturePaints = 0;
};

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. The tests build records in memory, give them to a bubble and read its parts back
// through accessors and object names, so renaming a part in the widget breaks the lookups here.
// What is decoded or deleted later is awaited with the QTRY macros; what must happen at once is
// checked with the plain ones.
class TestGenerationBubble : public QObject
{
    Q_OBJECT

    TempHome m_home;

private slots:
    // Frames of one size share what is drawn under and over their pictures; a frame still
    // waiting for its picture shows an empty box, never a picture another frame had.
    void framesOfOneSizeShowOnlyTheirOwnPicture()
    {
        // Both frames get the same layer and the same 7:3 shape, so they have the same size and
        // can share what is drawn around a picture.
        MediaFrame shown(MediaFrame::Layer::picture, true, QStringLiteral("7:3"));
        MediaFrame waiting(MediaFrame::Layer::picture, true, QStringLiteral("7:3"));
        // The pixmap has exactly the content size, so no scaling blends its edges and the centre
        // pixel can be compared with pure red.
        QPixmap red(shown.contentSize());
        red.fill(Qt::red);
        shown.setPicture(red);
        shown.resize(shown.sizeHint());
        waiting.resize(waiting.sizeHint());
        const auto centre = [](const QImage &image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
        // The frame with the picture is grabbed first, so whatever is shared between frames has
        // been drawn by a red one before the waiting frame paints.
        QCOMPARE(centre(shown.grab().toImage()), QColor(Qt::red));
        const QColor empty = centre(waiting.grab().toImage());
        // The empty box takes its colour from the theme, so the check only rules out a near red:
        // 255, 0, 0 would fail, while any colour with green or blue at 60 or more passes.
        QVERIFY2(!(empty.red() > 200 && empty.green() < 60 && empty.blue() < 60), qPrintable(empty.name()));
        waiting.setPicture(red);
        QCOMPARE(centre(waiting.grab().toImage()), QColor(Qt::red));
    }

    // A picture's chrome is the same before and after its picture comes: the paint that
    // shows it copies the chrome drawn for the empty frame (drawn anew, it made the first
    // picture of a session cost a second paint of a frame's time). A video's box changes
    // with its poster.
    void chromeDrawnOnceBeforeAndAfterThePicture_data()
    {
        QTest::addColumn<MediaFrame::Layer>("layer");
        // The number of further chromes drawn when the picture comes: 0 where the empty frame's
        // chrome is used again, 1 where the box differs once there is a poster.
        QTest::addColumn<int>("drawnWithThePicture");
        QTest::newRow("picture") << MediaFrame::Layer::picture << 0;
        QTest::newRow("video poster") << MediaFrame::Layer::video << 1;
    }

    void chromeDrawnOnceBeforeAndAfterThePicture()
    {
        QFETCH(MediaFrame::Layer, layer);
        QFETCH(int, drawnWithThePicture);
        MediaFrame frame(layer, true, QStringLiteral("5:4")); // a size no other case draws
        frame.resize(frame.sizeHint());
        // The counter is static and has been growing since the first frame of the run, so only
        // differences from this starting value mean anything. From there the picture layer is
        // expected to go to +1 and stay, the video layer to go to +1 and then +2.
        const int before = MediaFrame::chromesDrawn();
        const QImage empty = frame.grab().toImage();
        QCOMPARE(MediaFrame::chromesDrawn(), before + 1);
        QPixmap red(frame.contentSize());
        red.fill(Qt::red);
        frame.setPicture(red);
        const QImage shown = frame.grab().toImage();
        QCOMPARE(MediaFrame::chromesDrawn(), before + 1 + drawnWithThePicture);
        // The shadow and the corners around the picture stay as they were.
        QCOMPARE(shown.pixelColor(1, 1), empty.pixelColor(1, 1));
        // The sample lies two pixels above the bottom edge, outside the picture, so it must not
        // change when the red pixmap is set.
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() - 2),
                 empty.pixelColor(empty.width() / 2, empty.height() - 2));
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() * 3 / 4), QColor(Qt::red));
    }

    // Qt Test calls this slot before all other tests, wherever it is declared. The theme is
    // applied here because sizes and colours checked later, and the widgets measured for them,
    // depend on it.
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    // An empty string in a path or address column means that the field is left unset on the
    // record, not set to an empty text. The status travels as an int and is cast back in the test.
    void outputByStatusAndMedia_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<bool>("isAudio");
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QString>("videoPath");
        QTest::addColumn<QString>("audioPath");
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Output>("output");
        QTest::addColumn<QStringList>("hoverTips");
        QTest::addColumn<QStringList>("tagTexts");

        // The expected tips in button order for a record that is not from the cloud, hence the two
        // cloud-only texts at the end. Picture and video differ in the first and the third button.
        const QStringList picture{"Full Preview", "Copy Prompt", "Download", "Save & Publish (Cloud Only)",
                                  "Publish to Gallery (Cloud Only)"};
        const QStringList video{"Play Video", "Copy Prompt", "Save Video", "Save & Publish (Cloud Only)",
                                "Publish to Gallery (Cloud Only)"};
        const int completed = int(GenerationStatus::completed);
        QTest::newRow("generating") << int(GenerationStatus::generating) << false << false << ""
                                    << ""
                                    << "" << false << "" << Output::generating << QStringList() << QStringList();
        QTest::newRow("failed") << int(GenerationStatus::failed) << false << false << ""
                                << ""
                                << "" << false << "" << Output::failed << QStringList() << QStringList();
        QTest::newRow("picture from memory") << completed << false << false << "/m/1.jpg"
                                             << ""
                                             << "" << true << "" << Output::picture << picture << QStringList();
        QTest::newRow("picture from an address")
            << completed << false << false << ""
            << ""
            << "" << false << "https://cdn.example/1.png" << Output::picture << picture << QStringList();
        // The record has both thumbnail bytes and a video path, and the path decides: the result
        // is the video layer, with the picture serving as its poster.
        QTest::newRow("video with its path")
            << completed << true << false << "/m/1_thumb.jpg"
            << "/m/1.mp4"
            << "" << true << "" << Output::video << video << QStringList{"MP4 Video (Wan 2.2)"};
        // The flag alone is enough for the MP4 tag but not for the video layer, which needs a
        // path. The buttons are therefore those of a picture.
        QTest::newRow("isVideo without paths draws the picture layer")
            << completed << true << false << ""
            << ""
            << "" << true << "" << Output::picture << picture << QStringList{"MP4 Video (Wan 2.2)"};
        // Has as little to show as the last row of the table. The flag alone makes the difference
        // between an empty picture frame with buttons and a tag, and the bare placeholder.
        QTest::newRow("isVideo without paths or picture: empty frame")
            << completed << true << false << ""
            << ""
            << "" << false << "" << Output::picture << picture << QStringList{"MP4 Video (Wan 2.2)"};
        // The kind is read from the suffix of the image path here, with both flags false and the
        // video and audio paths unset. The two rows after it check the same for .mp3 and .wav.
        QTest::newRow(".mp4 path without the flag")
            << completed << false << false << "/m/1.mp4"
            << ""
            << "" << false << "" << Output::video << video << QStringList{"MP4 Video (Wan 2.2)"};
        QTest::newRow(".mp3 path without the flag")
            << completed << false << false << "/m/1.mp3"
            << ""
            << "" << false << "" << Output::speech << QStringList() << QStringList{"Voice Audio"};
        QTest::newRow(".wav path without the flag")
            << completed << false << false << "/m/1.wav"
            << ""
            << "" << false << "" << Output::speech << QStringList() << QStringList{"Voice Audio"};
        QTest::newRow("audio path") << completed << false << false << ""
                                    << ""
                                    << "/m/2.wav" << false << "" << Output::speech << QStringList()
                                    << QStringList{"Voice Audio"};
        QTest::newRow("isAudio flag") << completed << false << true << ""
                                      << ""
                                      << "" << false << "" << Output::speech << QStringList()
                                      << QStringList{"Voice Audio"};
        QTest::newRow("nothing to show") << completed << false << false << ""
                                         << ""
                                         << "" << false << "" << Output::placeholder << QStringList() << QStringList();
    }

    // Builds the record of the row, shows it and checks which parts exist. Each part is compared
    // with the expected kind in both directions, so a row fails on a part too many as well as on a
    // missing one.
    void outputByStatusAndMedia()
    {
        QFETCH(int, status);
        QFETCH(QString, imagePath);
        QFETCH(QString, videoPath);
        QFETCH(QString, audioPath);
        QFETCH(QString, url);
        QFETCH(Output, output);
        QFETCH(QStringList, hoverTips);
        auto item = makeItem(GenerationStatus(status));
        QFETCH(bool, isVideo);
        QFETCH(bool, isAudio);
        QFETCH(bool, bytes);
        item->isVideo = isVideo;
        item->isAudio = isAudio;
        // Assigned in each row, since makeItem has already put picture bytes into a completed
        // record. Left in place, they would turn the row with nothing to show into a picture.
        item->imageBytes = bytes ? std::optional<QByteArray>(pngBytes()) : std::nullopt;
        if (!imagePath.isEmpty())
            item->imagePath = imagePath;
        if (!videoPath.isEmpty())
            item->videoPath = videoPath;
        if (!audioPath.isEmpty())
            item->audioPath = audioPath;
        if (!url.isEmpty())
            item->imageUrl = url;
        if (GenerationStatus(status) == GenerationStatus::failed)
            item->errorMessage = QStringLiteral("Engine unreachable");

        Shown shown(item);
        GenerationBubble &bubble = *shown.bubble;
        QCOMPARE(bubble.outputKind(), output);
        QTEST(tagsOf(bubble), "tagTexts");
        // Compares presence with kind: a generating card must be there for a generating record and
        // absent for the others. The waveform, the action row and the Retry button are checked in
        // the same way.
        QCOMPARE(bubble.generatingCard() != nullptr, output == Output::generating);
        QCOMPARE(bubble.waveform() != nullptr, output == Output::speech);
        // Chip row under every completed result that has something to show.
        const bool hasResult = output == Output::picture || output == Output::video || output == Output::speech;
        QCOMPARE(bubble.actionRow() != nullptr, hasResult);
        QCOMPARE(bubble.retryButton() != nullptr, output == Output::failed);

        if (output == Output::picture || output == Output::video) {
            MediaFrame *frame = bubble.mediaFrame();
            QVERIFY(frame);
            QCOMPARE(frame->layer(), output == Output::video ? MediaFrame::Layer::video : MediaFrame::Layer::picture);
            QVERIFY(!frame->overlay()->isVisible());
            // The tips can only be read after this, because the overlay builds its buttons on the
            // first hover. The test then leaves the frame again, to see both the hover state and
            // the overlay go back.
            hover(frame, true);
            QVERIFY(bubble.isHovering());
            QVERIFY(frame->overlay()->isVisible());
            QCOMPARE(buttonTips(frame->overlay()), hoverTips);
            hover(frame, false);
            QVERIFY(!bubble.isHovering());
            QVERIFY(!frame->overlay()->isVisible());
        } else if (output == Output::placeholder) {
            // Only the broken-picture placeholder: no buttons, no chip row, no tags.
            QVERIFY(bubble.mediaFrame()->isBroken());
            // The placeholder has a fixed box of 320 by 240, although the record asks for 16:9.
            QCOMPARE(bubble.mediaFrame()->contentSize(), QSize(320, 240));
            hover(bubble.mediaFrame(), true);
            QVERIFY(!bubble.mediaFrame()->overlay()->isVisible());
            QVERIFY(buttonTips(bubble.outputArea()).isEmpty());
        } else if (output == Output::generating) {
            QVERIFY(!bubble.mediaFrame());
            QVERIFY(buttonTips(bubble.outputArea()).isEmpty());
        }
    }

    // Seed and time are passed as QVariant so that a row can tell "not set" from a value: an
    // invalid variant leaves the field alone. The rows pin which values count as none: seed -1 and
    // time 0 give no tag, while seed 0 is a real seed and gives one.
    void tags_data()
    {
        QTest::addColumn<QVariant>("seed");
        QTest::addColumn<QVariant>("inference");
        QTest::addColumn<QStringList>("loras");
        QTest::addColumn<bool>("speech");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("seed -1, no time")
            << QVariant(qint64(-1)) << QVariant() << QStringList() << false << QStringList();
        QTest::newRow("no seed, time 0") << QVariant() << QVariant(qint64(0)) << QStringList() << false
                                         << QStringList();
        QTest::newRow("seed 0 shows") << QVariant(qint64(0)) << QVariant() << QStringList() << false
                                      << QStringList{"Seed 0"};
        // The order is time, seed, adapters, whatever order the fields were set in: 1234, 42 and
        // two names become "1234ms", "Seed 42" and "LoRAs: anime, detail".
        QTest::newRow("time, seed and adapters in order")
            << QVariant(qint64(42)) << QVariant(qint64(1234)) << QStringList{"anime", "detail"} << false
            << QStringList{"1234ms", "Seed 42", "LoRAs: anime, detail"};
        // For speech the "Voice Audio" tag comes first and the adapter name is left out, although
        // the record carries one.
        QTest::newRow("speech: no adapter tag") << QVariant(qint64(7)) << QVariant(qint64(900)) << QStringList{"anime"}
                                                << true << QStringList{"Voice Audio", "900ms", "Seed 7"};
    }

    void tags()
    {
        QFETCH(QVariant, seed);
        QFETCH(QVariant, inference);
        QFETCH(QStringList, loras);
        QFETCH(bool, speech);
        auto item = makeItem();
        if (seed.isValid())
            item->seed = seed.toLongLong();
        if (inference.isValid())
            item->inferenceTimeMs = inference.toLongLong();
        // The tag shows the names alone, which are the keys, so a default LoraInfo is enough as
        // the value.
        for (const QString &name : loras)
            item->activeLoras.insert(name, LoraInfo{});
        if (speech)
            item->audioPath = QStringLiteral("/m/1.wav");
        // Checks the list computed from the record alone first and then the tags actually built in
        // a bubble, so a failure tells whether the rule or the widget is at fault.
        QTEST(GenerationBubble::tagTexts(*item), "expected");
        Shown shown(item);
        QTEST(tagsOf(*shown.bubble), "expected");
    }

    // The expected lists are in chip order: details, model or mock source, user name, then the
    // optional chips. The video column has three states: an invalid variant is no video, a named
    // string is a named one, and a null string is a video without a name.
    void promptBubble_data()
    {
        QTest::addColumn<bool>("mock");
        QTest::addColumn<QString>("negative");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QVariant>("videoName");
        QTest::addColumn<QStringList>("expected");
        // Put together from makeItem's own values, so a change to the ratio, model or time there
        // has to be repeated here. The rows all use it, as none of them alters these three fields.
        const QString details = QStringLiteral("[16:9] • [Flux Kontext Dev] • 07:05");
        QTest::newRow("plain") << false << "" << false << QVariant()
                               << QStringList{details, "Flux Kontext Dev", "Studio User"};
        QTest::newRow("mock source") << true << "" << false << QVariant()
                                     << QStringList{details, "⚡ Offline Mock", "Studio User"};
        QTest::newRow("negative prompt") << false << "blurry, text" << false << QVariant()
                                         << QStringList{details, "Flux Kontext Dev", "Studio User",
                                                        "Neg: blurry, text"};
        QTest::newRow("photo and named video") << false << "" << true << QVariant(QStringLiteral("dance.mp4"))
                                               << QStringList{details, "Flux Kontext Dev", "Studio User",
                                                              "📷 Character Photo", "🎬 Motion Video: dance.mp4"};
        QTest::newRow("video without a name")
            << false << "" << false << QVariant(QString())
            << QStringList{details, "Flux Kontext Dev", "Studio User", "🎬 Motion Video: Attached"};
    }

    void promptBubble()
    {
        QFETCH(bool, mock);
        QFETCH(QString, negative);
        QFETCH(bool, photo);
        QFETCH(QVariant, videoName);
        auto item = makeItem();
        item->isMock = mock;
        item->negativePrompt = negative;
        if (photo)
            item->inputImageBytes = pngBytes(80, 120);
        // A variant holding a null QString is still valid. So the last row does attach a video
        // here but sets no name, and the chip is expected to say "Attached".
        if (videoName.isValid()) {
            item->referenceVideoBytes = QByteArray("mp4");
            if (!videoName.toString().isEmpty())
                item->referenceVideoName = videoName.toString();
        }
        Shown shown(item);
        QWidget *prompt = shown.bubble->promptBubble();
        QTEST(chipTexts(prompt), "expected");
        auto *avatar = prompt->findChild<FeedAvatar *>();
        QVERIFY(avatar);
        // The initials come from the two words of the user name chip, "Studio User".
        QCOMPARE(avatar->initials(), QStringLiteral("SU"));
        auto *promptText = prompt->findChild<QLabel *>(QStringLiteral("feedPrompt"));
        QCOMPARE(promptText->text(), item->prompt);
        QCOMPARE(promptText->toolTip(), QStringLiteral("Click to copy prompt"));
        // Plain text keeps a prompt that happens to contain markup on screen as typed. With
        // automatic detection, a QLabel would render tags such as bold instead of showing them.
        QCOMPARE(promptText->textFormat(), Qt::PlainText);
        if (!negative.isEmpty())
            QCOMPARE(prompt->findChild<FeedChip *>(QStringLiteral("feedNegativeChip"))->toolTip(),
                     QStringLiteral("Click to copy negative prompt"));
        if (photo) {
            // The thumbnail is decoded off the loop.
            auto *chip = prompt->findChild<FeedChip *>(QStringLiteral("feedAttachmentChip"));
            QVERIFY(chip->hasTile());
        }
    }

    // Hours and minutes have two digits on a 24-hour clock, and seconds are cut, not rounded:
    // 23:59:59 stays 23:59 and does not become 00:00.
    void time_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("leading zeros") << QTime(7, 5) << "07:05";
        QTest::newRow("24-hour clock") << QTime(23, 59, 59) << "23:59";
        QTest::newRow("midnight") << QTime(0, 0) << "00:00";
    }

    void time()
    {
        QFETCH(QTime, time);
        QTEST(GenerationBubble::_time(QDateTime(QDate(2026, 1, 2), time)), "text");
    }

    // Language and cloned voice are variants so that a row can leave them unset. The badge has two
    // texts only: the Breeze row gets its own, and the Kokoro row shows that an unrelated model
    // name falls back to the Chatterbox one.
    void speechCard_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QVariant>("cloned");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("languageChip");
        QTest::newRow("breeze") << "Breeze 2 TTS" << QVariant(QStringLiteral("zh")) << QVariant() << "BREEZE TTS 2"
                                << "ZH";
        QTest::newRow("chatterbox") << "Chatterbox" << QVariant() << QVariant(QStringLiteral("me.wav"))
                                    << "CHATTERBOX TTS"
                                    << "";
        QTest::newRow("another model, empty language")
            << "Kokoro" << QVariant(QString()) << QVariant() << "CHATTERBOX TTS"
            << "";
    }

    void speechCard()
    {
        QFETCH(QString, model);
        QFETCH(QVariant, language);
        QFETCH(QVariant, cloned);
        QFETCH(QString, languageChip);
        auto item = makeItem();
        item->modelName = model;
        item->isAudio = true;
        item->audioPath = QStringLiteral("/m/1.wav");
        if (language.isValid())
            item->language = language.toString();
        if (cloned.isValid())
            item->referenceAudioName = cloned.toString();
        Shown shown(item);
        QWidget *card = shown.bubble->outputArea()->findChild<QWidget *>(QStringLiteral("feedSpeechCard"));
        QVERIFY(card);
        QTEST(card->findChild<FeedChip *>(QStringLiteral("feedSpeechBadge"))->text(), "badge");
        auto *languageWidget = card->findChild<FeedChip *>(QStringLiteral("feedSpeechLanguage"));
        // A missing chip is read as an empty string, which is what the rows without a language
        // expect. A language of "zh" must come out in capitals as "ZH".
        QCOMPARE(languageWidget ? languageWidget->text() : QString(), languageChip);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("feedSpeechPrompt"))->text(),
                 QStringLiteral("\"a lighthouse at dusk\""));
        auto *clonedLabel = card->findChild<QLabel *>(QStringLiteral("feedClonedFrom"));
        // The label must exist exactly when a reference name was set; a speech record without one
        // builds no label at all instead of an empty line.
        QCOMPARE(clonedLabel != nullptr, cloned.isValid());
        if (clonedLabel)
            QCOMPARE(clonedLabel->text(), QStringLiteral("Cloned from: ") + cloned.toString());
        // The list begins with an empty string because the card also holds an icon button without
        // a tooltip, ahead of the row of named ones. A button added to or moved within the card
        // changes this list.
        QCOMPARE(buttonTips(card),
                 (QStringList{"", "Play Voice", "Copy Spoken Text", "Save Voice WAV", "Open with System Player",
                              "Save & Publish (Cloud Only)", "Publish to Gallery (Cloud Only)"}));
    }

    // Each expected cell is the icon name and the tooltip joined by a bar. The overlay and the
    // speech card differ in two places: the text for an unsaved cloud record, and a record under
    // review, where only the overlay says so while the speech card still offers to publish.
    void cloudButtons_data()
    {
        QTest::addColumn<bool>("isCloud");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("moderation");
        QTest::addColumn<QString>("overlaySave");
        QTest::addColumn<QString>("speechSave");
        QTest::addColumn<QString>("overlayPublish");
        QTest::addColumn<QString>("speechPublish");
        QTest::newRow("local") << false << false << false << ""
                               << "cloud_off|Save & Publish (Cloud Only)"
                               << "cloud_off|Save & Publish (Cloud Only)"
                               << "public_off|Publish to Gallery (Cloud Only)"
                               << "public_off|Publish to Gallery (Cloud Only)";
        QTest::newRow("cloud, not saved") << true << false << false << ""
                                          << "bookmark_add|Save to Cloud Library"
                                          << "bookmark_add|Save Voice to Library"
                                          << "public|Publish to Community Gallery"
                                          << "public|Publish to Community Gallery";
        QTest::newRow("cloud, saved, under review") << true << true << false << "pending_review"
                                                    << "check_circle|Saved to Cloud Library ✓"
                                                    << "check_circle|Saved to Cloud Library ✓"
                                                    << "public|Under Review ⏳"
                                                    << "public|Publish to Community Gallery";
        QTest::newRow("cloud, published") << true << true << true << "approved"
                                          << "check_circle|Saved to Cloud Library ✓"
                                          << "check_circle|Saved to Cloud Library ✓"
                                          << "open_in_new|View in Community Gallery"
                                          << "open_in_new|View in Community Gallery";
    }

    void cloudButtons()
    {
        QFETCH(bool, isCloud);
        QFETCH(bool, saved);
        QFETCH(bool, isPublic);
        QFETCH(QString, moderation);
        // A copy of the record is enough, as the looks are computed from the record alone and no
        // bubble or window is needed.
        GenerationItem item = *makeItem();
        item.isCloud = isCloud;
        item.savedToCloud = saved;
        item.isPublic = isPublic;
        if (!moderation.isEmpty())
            item.moderationStatus = moderation;
        const auto text = [](const GenerationBubble::ButtonLook &look) { return look.icon + "|" + look.tooltip; };
        // Mind the second argument: for the save look true means the speech card, while for the
        // publish look true means the overlay. The four calls are paired with their columns
        // accordingly.
        QTEST(text(GenerationBubble::cloudSaveLook(item, false)), "overlaySave");
        QTEST(text(GenerationBubble::cloudSaveLook(item, true)), "speechSave");
        QTEST(text(GenerationBubble::publishLook(item, true)), "overlayPublish");
        QTEST(text(GenerationBubble::publishLook(item, false)), "speechPublish");
    }

    void cloudButtonsFollowTheRecord()
    {
        auto item = makeItem();
        item->isCloud = true;
        item->savedToCloud = true; // no silent save
        Shown shown(item);
        QWidget *overlay = shown.bubble->mediaFrame()->overlay();
        // The buttons are built on the first hover.
        QVERIFY(buttonTips(overlay).isEmpty());
        // Builds the five buttons. Positions 3 and 4, counted from 0, are the save and the publish
        // button, in the same order as in the tip lists of outputByStatusAndMedia.
        hover(shown.bubble->mediaFrame(), true);
        QCOMPARE(buttonTips(overlay).size(), 5);
        QCOMPARE(buttonTips(overlay).at(3), QStringLiteral("Saved to Cloud Library ✓"));
        // The record is shared with the bubble, so setting the flag here already changes what the
        // bubble holds. The changed() signal is what has the open overlay take the new label,
        // without a second hover.
        item->isPublic = true;
        emit shown.bubble->actions()->changed();
        QCOMPARE(buttonTips(overlay).at(4), QStringLiteral("View in Community Gallery"));
    }

    void failedBox_data()
    {
        QTest::addColumn<QVariant>("error");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("text");
        QTest::newRow("message, retry offered") << QVariant(QStringLiteral("Out of VRAM")) << true << "Out of VRAM";
        QTest::newRow("no message, not offered") << QVariant() << false << "Generation failed";
    }

    // Checks the box both with and without a retry callback, then swaps the two on the same
    // bubble. The Retry button exists in either case and is only shown or hidden.
    void failedBox()
    {
        QFETCH(QVariant, error);
        QFETCH(bool, offered);
        auto item = makeItem(GenerationStatus::failed);
        if (error.isValid())
            item->errorMessage = error.toString();
        // Declared before the bubble, because the callback keeps a reference to it and must not
        // outlive it.
        int retries = 0;
        // An empty std::function stands for "not offered". The button's visibility follows from
        // whether the function can be called.
        Shown shown(item, offered ? std::function<void()>([&retries] { ++retries; }) : std::function<void()>());
        GenerationBubble &bubble = *shown.bubble;
        QTEST(bubble.outputArea()->findChild<QLabel *>(QStringLiteral("feedFailedText"))->text(), "text");
        QCOMPARE(bubble.retryButton()->isVisible(), offered);
        QVERIFY(tagsOf(bubble).isEmpty());
        QVERIFY(!bubble.actionRow());
        if (offered) {
            bubble.retryButton()->click();
            // Waits for the count rather than reading it at once, so the callback may run from the
            // event loop after the click.
            QTRY_COMPARE(retries, 1);
        }
        // Offered later (or withdrawn) on the same box.
        bubble.setOnRetry(offered ? std::function<void()>() : std::function<void()>([] {}));
        QCOMPARE(bubble.retryButton()->isVisible(), !offered);
    }

    // A long error (an engine's 330-character message, the full-disk text) is shown
    // whole: every line fits in the box at the height the feed gives the bubble.
    void failedBoxShowsALongMessageWhole()
    {
        auto item = makeItem(GenerationStatus::failed);
        const QString message = QStringLiteral(
            "Engine error 500: RuntimeError: CUDA out of memory. Tried to allocate 2.50 GiB "
            "(GPU 0; 23.65 GiB total capacity; 19.87 GiB already allocated; 1.12 GiB free; "
            "20.44 GiB reserved in total by PyTorch). If reserved memory is >> allocated memory "
            "try setting max_split_size_mb to avoid fragmentation. See documentation for "
            "Memory Management and PYTORCH_CUDA_ALLOC_CONF. END");
        // Guards the test itself: shortened below this length, the message might fit in any box
        // and the height checks would prove little.
        QVERIFY(message.size() >= 330);
        item->errorMessage = message;
        Shown shown(item, [] {});
        GenerationBubble &bubble = *shown.bubble;
        // As the feed places it: the height the bubble asks for at the feed's width.
        const int width = 900;
        // heightForWidth returns -1 for a widget whose height does not depend on its width, so the
        // size hint is the fallback.
        const int height = bubble.hasHeightForWidth() ? bubble.heightForWidth(width) : bubble.sizeHint().height();
        bubble.setGeometry(0, 0, width, height);
        // Setting the geometry may leave layout work pending. It is processed before the label's
        // height is read, or the old height would be measured.
        QApplication::processEvents();
        auto *text = bubble.outputArea()->findChild<QLabel *>(QStringLiteral("feedFailedText"));
        QVERIFY(text);
        QCOMPARE(text->text(), message);
        // A label that is too low cuts its last lines while text() still returns all of them, so
        // comparing the strings is not enough. The height it was given is compared with the height
        // it needs at its current width.
        QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1 < %2 at width %3 (minimum %4)")
                                .arg(text->height())
                                .arg(text->heightForWidth(text->width()))
                                .arg(text->width())
                                .arg(text->minimumWidth())));
        // Nothing of it lies outside the bubble.
        const QRect inBubble(text->mapTo(&bubble, QPoint(0, 0)), text->size());
        QVERIFY(bubble.rect().contains(inBubble));
        QVERIFY(bubble.retryButton()->isVisible());
    }

    void pictureDecodedOffTheLoopAndDropped()
    {
        auto item = makeItem();
        item->imageBytes = pngBytes(1600, 900);
        Shown shown(item);
        GenerationBubble &bubble = *shown.bubble;
        // Decoding ends at some later time, so its result is awaited. Dropping the picture takes
        // effect at once and is checked directly after the call. Asking for pictures again decodes
        // anew from the bytes, which the record still holds.
        QTRY_VERIFY(bubble.hasDecodedPicture());
        bubble.setPicturesWanted(false);
        QVERIFY(!bubble.hasDecodedPicture());
        bubble.setPicturesWanted(true);
        QTRY_VERIFY(bubble.hasDecodedPicture());
    }

    // Bytes that are no picture lead to the same broken box of 320 by 240 as a record with nothing
    // to show. The difference is that this record does have content, so its tags, action row and
    // hover buttons stay.
    void undecodablePictureKeepsButtonsAndTags()
    {
        auto item = makeItem();
        item->imageBytes = QByteArray("not a picture");
        item->seed = 5;
        Shown shown(item);
        GenerationBubble &bubble = *shown.bubble;
        // The frame turns broken only once decoding has been tried and has failed, so this has to
        // be awaited.
        QTRY_VERIFY(bubble.mediaFrame()->isBroken());
        QCOMPARE(bubble.mediaFrame()->contentSize(), QSize(320, 240));
        QCOMPARE(tagsOf(bubble), QStringList{"Seed 5"});
        QVERIFY(bubble.actionRow());
        hover(bubble.mediaFrame(), true);
        QCOMPARE(buttonTips(bubble.mediaFrame()->overlay()).first(), QStringLiteral("Full Preview"));
    }

    void remotePictureOnlyOverHttp_data()
    {
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http from the fake") << true << "http";
        QTest::newRow("file address refused") << false << "file";
        QTest::newRow("data address refused") << false << "data";
    }

    // Gives a bubble a record that has only an address, once for each scheme. The kind is a
    // picture in all three rows; a refused address shows up in the frame, which turns broken.
    void remotePictureOnlyOverHttp()
    {
        QFETCH(bool, served);
        QFETCH(QString, scheme);
        FakeHttpServer server;
        QVERIFY(server.start());
        server.reply("GET", "/cdn/1.png", ScriptedResponse::text(200, pngBytes(), "image/png"));
        auto item = makeItem();
        // With bytes present there would be no need to load the address, so the ones from makeItem
        // are removed.
        item->imageBytes.reset();
        const QString localFile = m_home.filePath(QStringLiteral("1.png"));
        // The file is really written and holds a valid picture, as does the data address below. A
        // broken frame then comes from the scheme being refused and not from content that could
        // not be read. The QFile closes at the end of the block, so its bytes are on disk before
        // the bubble is made.
        if (scheme == QLatin1String("file")) {
            QFile file(localFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes());
        }
        item->imageUrl = scheme == QLatin1String("http") ? server.origin().toString() + "/cdn/1.png"
                         : scheme == QLatin1String("file")
                             ? QUrl::fromLocalFile(localFile).toString()
                             : QStringLiteral("data:image/png;base64,") + pngBytes().toBase64();
        Shown shown(item);
        GenerationBubble &bubble = *shown.bubble;
        QCOMPARE(bubble.outputKind(), Output::picture);
        if (served) {
            QTRY_VERIFY(bubble.hasDecodedPicture());
        } else {
            QTRY_VERIFY(bubble.mediaFrame()->isBroken());
            QCOMPARE(server.count("/cdn/1.png"), 0);
        }
    }

    // Opens the full view twice, closing it once by its button and once by its backdrop, then
    // tries a record that has only an address.
    void lightboxOnlyWithBytes()
    {
        auto item = makeItem();
        item->imageBytes = pngBytes(200, 100);
        Shown shown(item);
        GenerationBubble &bubble = *shown.bubble;
        bubble._openLightbox();
        // A QPointer, because the view is deleted after it closes: the pointer turning null is how
        // the test sees that it is gone. A raw pointer would be left dangling.
        QPointer<QWidget> view = bubble.lightbox();
        QVERIFY(view);
        auto *lightbox = qobject_cast<PictureLightbox *>(view.data());
        QVERIFY(lightbox->isModal());
        QTRY_VERIFY(lightbox->hasPicture());
        QVERIFY(lightbox->pictureRect().top() >= PictureLightbox::inset);
        QCOMPARE(lightbox->closeButton()->toolTip(), QStringLiteral("Close"));
        lightbox->closeButton()->click();
        // The deletion comes through the event loop and not inside the click, so it is awaited.
        QTRY_VERIFY(view.isNull());

        // A click on the backdrop closes it too.
        bubble._openLightbox();
        view = bubble.lightbox();
        QTRY_VERIFY(qobject_cast<PictureLightbox *>(view.data())->hasPicture());
        // The point lies in the top left corner, beside the picture. The picture is awaited first
        // so that the click is judged against the place where it is really shown.
        QTest::mouseClick(view.data(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(view.isNull());

        // Only an address: nothing opens.
        auto remote = makeItem();
        remote->imageBytes.reset();
        remote->imageUrl = QStringLiteral("https://cdn.example/2.png");
        Shown other(remote);
        other.bubble->_openLightbox();
        QVERIFY(other.bubble->lightbox().isNull());
    }

    // Turns the wheel far past both ends. The exact comparisons hold only if the scale is clamped
    // to its limits and does not stop one step short of them.
    void lightboxZoomStaysInLimits()
    {
        PictureLightbox view(pngBytes(), nullptr);
        view.resize(800, 600);
        for (int i = 0; i < 40; ++i) {
            // An angle delta of 120 is one notch of a common mouse wheel. The pixel delta stays
            // null, as it does for such a mouse, so the view has to go by the angle.
            QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
        }
        QCOMPARE(view.scale(), PictureLightbox::maxScale);
        // Twice as many notches as on the way up, because this run begins at the largest scale and
        // has to cross the whole range.
        for (int i = 0; i < 80; ++i) {
            QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
        }
        QCOMPARE(view.scale(), PictureLightbox::minScale);
    }

    void updatedInPlace()
    {
        auto item = makeItem();
        Shown shown(item);
        GenerationBubble &bubble = *shown.bubble;
        // The two parts are kept as pointers to tell a part that was kept from one that was built
        // again. After the second setItem the old output pointer may be dangling, so it is only
        // compared and not used.
        QWidget *output = bubble.outputArea();
        QWidget *prompt = bubble.promptBubble();
        hover(bubble.mediaFrame(), true);

        // A reload hands over a new object with the same content: nothing is rebuilt.
        auto reloaded = std::make_shared<GenerationItem>(*item);
        bubble.setItem(reloaded);
        QCOMPARE(bubble.item(), reloaded);
        QCOMPARE(bubble.outputArea(), output);
        QCOMPARE(bubble.promptBubble(), prompt);
        QCOMPARE(bubble.actions()->item(), reloaded);
        QVERIFY(bubble.isHovering());

        // A new outcome rebuilds the output only; the hover stays.
        reloaded->status = GenerationStatus::failed;
        reloaded->errorMessage = QStringLiteral("boom");
        bubble.setItem(reloaded);
        QVERIFY(bubble.outputArea() != output);
        QCOMPARE(bubble.promptBubble(), prompt);
        QCOMPARE(bubble.outputKind(), Output::failed);
        QVERIFY(bubble.isHovering());
    }

    void generatingCard()
    {
        auto item = makeItem(GenerationStatus::generating);
        // A start in the future must count as 0 elapsed seconds and not as a negative number.
        item->timestamp = QDateTime::currentDateTime().addSecs(60); // later than now
        Shown shown(item);
        GeneratingCard *card = shown.bubble->generatingCard();
        QVERIFY(card);
        // Each tick now comes after 20 milliseconds and still counts as one second. Three seconds
        // are therefore reached after about 60 milliseconds, although by the wall clock the
        // record's start is still ahead.
        GeneratingCard::Options fast = card->options();
        fast.clockInterval = std::chrono::milliseconds(20);
        card->setOptions(fast);
        QVERIFY(tagsOf(*shown.bubble).isEmpty());
        QVERIFY(!shown.bubble->actionRow());
        QVERIFY(card->isClockRunning());
        QVERIFY(card->isPulseRunning());
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("generatingModelChip"))->text(), item->modelName);
        QTRY_VERIFY(card->elapsedSeconds() >= 3);
        // The labels are compared with the card's own progress and not with fixed texts, as the
        // clock goes on counting. No events run between these lines, so both sides belong to the
        // same tick.
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("generatingElapsed"))->text(),
                 card->progress().elapsedLine());
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("generatingPercent"))->text(),
                 QString::number(card->progress().percent) + "%");

        // Hidden, it neither ticks nor pulses.
        shown.window->hide();
        QVERIFY(!card->isClockRunning());
        QVERIFY(!card->isPulseRunning());
        // Kept to show that the hidden card stands still: at 20 milliseconds a tick, the wait
        // below would otherwise add about five seconds.
        const qint64 at = card->elapsedSeconds();
        QTest::qWait(100); // deliberate: hidden, no tick
        QCOMPARE(card->elapsedSeconds(), at);
        shown.window->show();
        QVERIFY(card->isClockRunning());
    }

    // A bubble made ahead for a stand-in record (hidden, styled, laid out and drawn out of
    // sight, as the feed's spare) that takes a new generation's record shows what a bubble
    // made for that record shows: the same parts in the same places, the same texts and
    // accessible names, the same pixels; its card keeps its widgets and counts from the
    // record's own creation time, not the stand-in's, and its prompt bubble keeps its
    // widgets where it has the same parts.
    void takenOverBubbleShowsWhatAFreshOneShows_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("negative");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("mock");
        QTest::addColumn<bool>("standInNegative"); // its prompt bubble has other parts: built again
        QTest::newRow("an image model") << QString("a lighthouse at dusk") << QString("Flux Kontext Dev") << QString()
                                        << false << false << false;
        QTest::newRow("a prompt of several lines") << QString("a lighthouse at dusk over a stormy sea, ").repeated(12)
                                                   << QString("SDXL Base 1.0") << QString() << false << false << false;
        QTest::newRow("a video model") << QString("waves") << QString("MiniMax Hailuo") << QString() << true << false
                                       << false;
        QTest::newRow("an offline mock") << QString("a fox") << QString("Z-Image Turbo") << QString() << false << true
                                         << false;
        QTest::newRow("a negative prompt")
            << QString("a fox") << QString("Z-Image Turbo") << QString("blur") << false << false << false;
        QTest::newRow("after a stand-in with a negative prompt")
            << QString("a lighthouse at dusk") << QString("Flux Kontext Dev") << QString() << false << false << true;
    }
    void takenOverBubbleShowsWhatAFreshOneShows()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, model);
        QFETCH(QString, negative);
        QFETCH(bool, video);
        QFETCH(bool, mock);
        QFETCH(bool, standInNegative);
        auto record = makeItem(GenerationStatus::generating);
        record->prompt = prompt;
        record->modelName = model;
        record->negativePrompt = negative;
        record->isVideo = video;
        record->isMock = mock;
        record->timestamp = QDateTime::currentDateTime().addSecs(3600); // no second ticks meanwhile
        // The stand-in differs in every text, and is ten minutes old.
        auto standIn = makeItem(GenerationStatus::generating);
        // An empty id, so that the key check after the takeover can only pass if the bubble took
        // the key of the new record.
        standIn->id.clear();
        standIn->prompt = QStringLiteral("stand-in");
        standIn->negativePrompt = standInNegative ? QStringLiteral("stand-in negative") : QString();
        standIn->modelName = QStringLiteral("Stand-in Model");
        standIn->aspectRatio = QStringLiteral("1:1");
        standIn->timestamp = QDateTime::currentDateTime().addSecs(-600);

        QWidget spareWindow;
        spareWindow.resize(900, 1000);
        spareWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spareWindow));
        auto *spare = new GenerationBubble(standIn, nullptr, {}, &spareWindow);
        spare->hide();
        spare->resize(900, 700);
        // The readying work comes as a callable that does a share of the job within the deadline
        // it is given and returns true once nothing is left. The loop below calls it with 50
        // milliseconds at a time until then.
        IdleWork::Piece readying = IdleWork::readyingHidden(spare);
        while (!readying(QDeadlineTimer(50)))
            ;
        QVERIFY(spare->testAttribute(Qt::WA_WState_Polished));
        GeneratingCard *card = spare->generatingCard();
        QVERIFY(card);
        QCOMPARE(card->elapsedSeconds(), 600);
        // Kept to tell filling in from building again. The widgets are expected to stay only when
        // both records need the same chips: a negative prompt on either side, or a mock source,
        // adds or changes a chip and brings a new prompt bubble.
        QWidget *promptPart = spare->promptBubble();
        spare->takeOver(record);
        QCOMPARE(spare->key(), record->id);
        QCOMPARE(spare->item(), record);
        QCOMPARE(spare->generatingCard(), card);
        // The same parts: filled in.
        QCOMPARE(spare->promptBubble() == promptPart, negative.isEmpty() && !mock && !standInNegative);
        QCOMPARE(card->elapsedSeconds(), 0);
        // Stopped before anything is compared, and the same is done to the fresh card below;
        // otherwise the pulse of the two cards would stand at different points in the grabs.
        holdStill(card);
        spare->setGeometry(0, 0, 900, spare->heightForWidth(900));
        spare->show();

        QWidget freshWindow;
        freshWindow.resize(900, 1000);
        auto *fresh = new GenerationBubble(record, nullptr, {}, &freshWindow);
        holdStill(fresh->generatingCard());
        // Polishing applies the style sheet, whose fonts and paddings change the height. It has to
        // come before heightForWidth, or the fresh bubble would be measured unstyled and get
        // another height than the spare.
        fresh->ensurePolished();
        fresh->setGeometry(0, 0, 900, fresh->heightForWidth(900));
        freshWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&freshWindow));

        // Checked before the pixels: images of different size can't be equal, and the geometry
        // tells more about the cause. The parts are retried because layouts may settle a few
        // events later.
        QCOMPARE(spare->geometry(), fresh->geometry());
        QTRY_COMPARE(partsOf(spare), partsOf(fresh));
        QCOMPARE(spare->grab().toImage(), fresh->grab().toImage());
    }

    // A bubble that took over a new generation has its picture part made and readied
    // ahead (the feed's spare does it out of sight): the picture's arrival fills that part
    // in and shows it, making and styling no widget, and paints the picture once. What it
    // shows then is what a bubble made for the completed record shows: the same parts in
    // the same places, texts, accessible names and pixels.
    void readiedPictureShowsWhatAFreshOneShows_data()
    {
        QTest::addColumn<QString>("aspectRatio");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("published");
        QTest::addColumn<qint64>("timeMs"); // 0: none
        QTest::addColumn<qint64>("seed");   // -1: none
        QTest::addColumn<QString>("lora");
        QTest::newRow("the stand-in's shape, no tags")
            << QString("1:1") << false << false << false << qint64(0) << qint64(-1) << QString();
        QTest::newRow("another aspect ratio, its time and seed")
            << QString("16:9") << false << false << false << qint64(2345) << qint64(42) << QString();
        QTest::newRow("a cloud picture with a LoRA")
            << QString("9:16") << true << false << false << qint64(812) << qint64(7) << QString("film grain");
        QTest::newRow("a saved, published cloud picture")
            << QString("4:3") << true << true << true << qint64(95) << qint64(-1) << QString();
    }
    void readiedPictureShowsWhatAFreshOneShows()
    {
        QFETCH(QString, aspectRatio);
        QFETCH(bool, cloud);
        QFETCH(bool, saved);
        QFETCH(bool, published);
        QFETCH(qint64, timeMs);
        QFETCH(qint64, seed);
        QFETCH(QString, lora);
        auto running = makeItem(GenerationStatus::generating);
        running->aspectRatio = aspectRatio;
        // Set before the takeover, since the completed record is copied from this one and a
        // generation keeps its origin.
        running->isCloud = cloud;
        auto standIn = makeItem(GenerationStatus::generating);
        standIn->id.clear();
        standIn->prompt = QStringLiteral("stand-in");
        standIn->aspectRatio = QStringLiteral("1:1");

        QWidget spareWindow;
        spareWindow.resize(900, 1000);
        spareWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spareWindow));
        auto *spare = new GenerationBubble(standIn, nullptr, {}, &spareWindow);
        spare->hide();
        spare->resize(900, 700);
        // Two jobs in a fixed order: first the hidden bubble itself is styled, laid out and drawn,
        // then the picture part is made inside it. The loop ends when both are done.
        IdleWork::Piece readying = IdleWork::inOrder({IdleWork::readyingHidden(spare), spare->readyingPicture()});
        while (!readying(QDeadlineTimer(50)))
            ;
        QVERIFY(spare->hasReadyPicture());
        spare->takeOver(running);
        spare->setGeometry(0, 0, 900, spare->heightForWidth(900));
        spare->show();
        // Lets the layout and the first paint after show() happen now, before the watcher exists,
        // so that they are not counted as the cost of the picture's arrival.
        QCoreApplication::processEvents();

        auto done = std::make_shared<GenerationItem>(*running);
        done->status = GenerationStatus::completed;
        done->imageBytes = pngBytes(96, 64);
        done->savedToCloud = saved;
        done->isPublic = published;
        if (timeMs > 0)
            done->inferenceTimeMs = timeMs;
        if (seed != -1)
            done->seed = seed;
        if (!lora.isEmpty())
            done->activeLoras.insert(lora, LoraInfo{});
        {
            // Lives only in this block, so it counts what the arrival causes and not the making of
            // the fresh bubble further down.
            TreeEvents events(spare);
            spare->setItem(done);
            // Its new height, as the feed gives it.
            spare->setGeometry(0, 0, 900, spare->heightForWidth(900));
            // Checked directly after the record was set and again after the wait, which catches
            // widgets made at once as well as those made by a later event.
            QCOMPARE(events.made, 0);
            QTRY_VERIFY(spare->hasDecodedPicture());
            QTRY_COMPARE(events.picturePaints, 1);
            // The first paint has already been seen. The wait gives a second one time to come, so
            // the count of 1 below means once and not merely the first so far.
            QTest::qWait(100);
            QCOMPARE(events.made, 0);
            QCOMPARE(events.polished, 0);
            QCOMPARE(events.picturePaints, 1);
        }
        // The part made ahead is now the bubble's output and is no longer held in reserve.
        QVERIFY(!spare->hasReadyPicture());

        QWidget freshWindow;
        freshWindow.resize(900, 1000);
        auto *fresh = new GenerationBubble(done, nullptr, {}, &freshWindow);
        fresh->ensurePolished();
        fresh->setGeometry(0, 0, 900, fresh->heightForWidth(900));
        freshWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&freshWindow));
        // Both pictures must be decoded before the comparison, or the fresh bubble would be
        // grabbed with an empty frame.
        QTRY_VERIFY(fresh->hasDecodedPicture());
        // Styled and shown, as the feed measures its bubbles.
        fresh->setGeometry(0, 0, 900, fresh->heightForWidth(900));

        QCOMPARE(spare->geometry(), fresh->geometry());
        QTRY_COMPARE(partsOf(spare), partsOf(fresh));
        QCOMPARE(spare->grab().toImage(), fresh->grab().toImage());
    }

    // The part made ahead waits for a picture: a generation that ends otherwise (failed,
    // a video, speech, nothing to show) drops it and shows what a fresh bubble shows.
    void readiedPictureIsDroppedForAnotherOutcome_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::newRow("failed") << int(GenerationBubble::Output::failed);
        QTest::newRow("a video") << int(GenerationBubble::Output::video);
        QTest::newRow("speech") << int(GenerationBubble::Output::speech);
        QTest::newRow("nothing to show") << int(GenerationBubble::Output::placeholder);
    }
    void readiedPictureIsDroppedForAnotherOutcome()
    {
        QFETCH(int, outcome);
        auto running = makeItem(GenerationStatus::generating);
        Shown shown(running);
        QVERIFY(QTest::qWaitForWindowExposed(shown.window.get()));
        GenerationBubble *bubble = shown.bubble;
        IdleWork::Piece readying = bubble->readyingPicture();
        // One call is expected to be enough for the part to exist, while the job may have steps
        // left. That is why the test calls it again after the part was dropped: it must return
        // true at once instead of working on widgets that are gone.
        readying(QDeadlineTimer(50));
        QVERIFY(bubble->hasReadyPicture());

        auto done = std::make_shared<GenerationItem>(*running);
        done->status = GenerationStatus::completed;
        switch (GenerationBubble::Output(outcome)) {
        case GenerationBubble::Output::failed:
            done->status = GenerationStatus::failed;
            done->errorMessage = QStringLiteral("out of memory");
            break;
        case GenerationBubble::Output::video:
            done->isVideo = true;
            done->videoPath = QStringLiteral("clip.mp4");
            break;
        case GenerationBubble::Output::speech:
            done->isAudio = true;
            done->audioPath = QStringLiteral("voice.wav");
            break;
        // The placeholder needs nothing more: the record was copied from a generating one, which
        // has no picture bytes, so completed with no content is already the case wanted.
        default:
            break;
        }
        bubble->setItem(done);
        QCOMPARE(int(bubble->outputKind()), outcome);
        QVERIFY(!bubble->hasReadyPicture());
        // Its pieces end at once now.
        QVERIFY(readying(QDeadlineTimer(50)));

        // Made from the same record, so each difference in the parts would come from the way the
        // first bubble got there.
        Shown fresh(done);
        QVERIFY(QTest::qWaitForWindowExposed(fresh.window.get()));
        QTRY_COMPARE(partsOf(bubble), partsOf(fresh.bubble));
    }

    void generatingCardStartsFromTheRecordsAge()
    {
        auto item = makeItem(GenerationStatus::generating);
        item->modelName = QStringLiteral("MiniMax Hailuo");
        // The record is just over two minutes old. The card must begin at that age and not at 0;
        // the range below leaves five seconds for a slow machine.
        item->timestamp = QDateTime::currentDateTime().addSecs(-125);
        GeneratingCard card(item, true);
        QVERIFY(card.elapsedSeconds() >= 125 && card.elapsedSeconds() < 130);
        QVERIFY(!card.isClockRunning()); // not shown yet
        // The phase follows from the elapsed time as well, so a card made late opens in the third
        // of four steps and not in the first.
        QCOMPARE(card.progress().phaseTitle, QStringLiteral("Step 3/4: Neural Video Diffusion (Denoising)"));
    }

    void waveformBars()
    {
        QCOMPARE(SpeechWaveform::baseHeights.size(), size_t(24));
        // The figures are written out from the bar's base height of 30: idle is 55 percent of it,
        // 16.5, and playing is 80 percent plus 4, which is 28.
        QCOMPARE(SpeechWaveform::idleHeight(13), 30 * 0.55);
        QCOMPARE(SpeechWaveform::playingHeight(13), 30 * 0.8 + 4);
        // Each bar takes 20 milliseconds longer than the one before it, from 150 for the first to
        // 610 for the last. The order of settling checked below rests on this.
        QCOMPARE(SpeechWaveform::barDurationMs(0), 150);
        QCOMPARE(SpeechWaveform::barDurationMs(23), 150 + 20 * 23);

        SpeechWaveform wave(false);
        wave.resize(300, 38);
        // Shown: a hidden one takes its new state at once.
        wave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wave));
        QCOMPARE(wave.barHeight(5), SpeechWaveform::idleHeight(5));
        QColor idle = themeColor(ColorRole::feedMuted);
        // The idle colour is the muted one at 45 percent opacity. The comparison goes through
        // rgba(), which rounds to 8 bits a channel, so tiny differences in how the alpha was
        // computed do not matter.
        idle.setAlphaF(0.45f);
        QCOMPARE(wave.barColor(5).rgba(), idle.rgba());
        wave.setPlaying(true);
        QVERIFY(wave.isAnimating());
        // The first bar settles before the last one.
        QTRY_COMPARE_WITH_TIMEOUT(wave.barMix(0), 1.0, 2000);
        // The first bar is done after about 150 milliseconds while the last needs 610, so right
        // after the first has settled the last must still be on its way.
        QVERIFY(wave.barMix(23) < 1.0);
        QTRY_VERIFY(!wave.isAnimating());
        QCOMPARE(wave.barHeight(23), SpeechWaveform::playingHeight(23));
        QCOMPARE(wave.barColor(23).rgba(), themeColor(ColorRole::feedAccent).rgba());
    }

    // Only a completed cloud record that is not yet saved may be claimed, and only if its bubble
    // lives to see its first frame. Each of the other rows changes one of these conditions.
    void silentSaveOncePerCompletedCloudItem_data()
    {
        QTest::addColumn<bool>("isCloud");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("deletedBeforeFrame");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("completed cloud item") << true << false << int(GenerationStatus::completed) << false << true;
        QTest::newRow("bubble gone before the first frame")
            << true << false << int(GenerationStatus::completed) << true << false;
        QTest::newRow("local item") << false << false << int(GenerationStatus::completed) << false << false;
        QTest::newRow("already saved") << true << true << int(GenerationStatus::completed) << false << false;
        QTest::newRow("still generating") << true << false << int(GenerationStatus::generating) << false << false;
    }

    void silentSaveOncePerCompletedCloudItem()
    {
        QFETCH(bool, isCloud);
        QFETCH(bool, saved);
        QFETCH(int, status);
        QFETCH(bool, deletedBeforeFrame);
        QFETCH(bool, claimed);
        // A new workspace for each row: the records all have the same id, so a claim left over
        // from an earlier row would be mistaken for one made by this bubble.
        WorkspaceFixture fixture;
        auto item = makeItem(GenerationStatus(status));
        item->isCloud = isCloud;
        item->savedToCloud = saved;
        // Has no parent, so the test deletes it itself, before the fixture and its controller go
        // at the end of the scope.
        auto *bubble = new GenerationBubble(item, fixture.controller.get());
        // Deleted before the event loop runs again, so the work waiting for the first frame has to
        // vanish with the bubble. It must neither claim the save nor touch the deleted bubble.
        if (deletedBeforeFrame)
            delete bubble;
        QTest::qWait(30); // deliberate: past the bubble's first frame
        // A claimed save cannot be claimed again.
        QCOMPARE(!fixture.controller->takeAutoSave(item->id), claimed);
        if (!deletedBeforeFrame)
            delete bubble;
    }

    // A cloud generation that completes while its bubble is shown is saved silently
    // too, once per id.
    void silentSaveWhenCompletedOnScreen()
    {
        WorkspaceFixture fixture;
        auto item = makeItem(GenerationStatus::generating);
        item->isCloud = true;
        auto *bubble = new GenerationBubble(item, fixture.controller.get());
        // The record is still generating at its first frame, so nothing is claimed yet. The claim
        // has to come from the later setItem.
        QTest::qWait(30); // deliberate: past the bubble's first frame
        // A copy with the same id, as a finished generation arrives in a record of its own. The
        // claim is asked for by that id at the end.
        auto completed = std::make_shared<GenerationItem>(*item);
        completed->status = GenerationStatus::completed;
        completed->imageBytes = pngBytes();
        bubble->setItem(completed);
        QTest::qWait(30);                                     // deliberate: past the completed item's frame
        QVERIFY(!fixture.controller->takeAutoSave(item->id)); // claimed by the bubble
        delete bubble;
    }

    // Not a check but a way to look at the bubbles: saves one picture for each theme, and is
    // skipped unless the folder is named in the environment.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            QWidget page;
            // The style sheet can select on this property. It is set before the page is shown,
            // because a property changed after polishing is not looked at again by itself.
            page.setProperty("role", "page");
            page.setAttribute(Qt::WA_StyledBackground);
            page.resize(900, 2300);
            auto *column = new QVBoxLayout(&page);
            QList<std::shared_ptr<GenerationItem>> items;
            auto picture = makeItem();
            picture->imageBytes = pngBytes(1600, 900);
            picture->negativePrompt = QStringLiteral("blurry, low quality");
            picture->seed = 1234;
            picture->inferenceTimeMs = 4321;
            picture->inputImageBytes = pngBytes(40, 60);
            items << picture;
            auto generating = makeItem(GenerationStatus::generating);
            generating->timestamp = QDateTime::currentDateTime().addSecs(-7);
            items << generating;
            auto speech = makeItem();
            speech->modelName = QStringLiteral("Breeze 2");
            // The audio path decides the kind, so this is shown as speech although makeItem also
            // gave the record picture bytes.
            speech->audioPath = QStringLiteral("/m/1.wav");
            speech->language = QStringLiteral("en");
            speech->referenceAudioName = QStringLiteral("sample.wav");
            items << speech;
            auto failed = makeItem(GenerationStatus::failed);
            failed->isMock = true;
            items << failed;
            // The page owns the bubbles, so each round frees its own. All four get a retry
            // callback, but only the failed one has a button for it.
            for (const auto &item : items)
                column->addWidget(new GenerationBubble(
                    item, nullptr, [] {}, &page));
            page.show();
            // The picture record was added first, so the first frame found is its own, and
            // hovering it puts the overlay buttons into the saved image.
            auto *frame = page.findChild<MediaFrame *>();
            hover(frame, true);
            // Gives the large picture time to be decoded, so that the grab does not catch an empty
            // frame.
            QTest::qWait(300);
            page.grab().save(folder + QStringLiteral("/bubbles_%1.png").arg(dark ? "dark" : "light"));
        }
        // The theme belongs to the whole application. The loop ends with the light one, so the
        // dark theme that initTestCase chose is put back.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Supplies main() with an application object and runs the class. The include below it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGenerationBubble)
#include "tst_generation_bubble.moc"
