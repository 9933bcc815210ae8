// The composer's attachment area: which cards show for which state, their texts, the
// strength slider, the try-on slots in place of the cards, the close buttons, updates
// in place, and pictures of both themes.
#include <QtTest>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "fixtures/composer_model.h"
#include "platform/method_channel.h"
#include "services/workspace/composer_state.h"
#include "services/workspace/model_presence.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/composer/attachment_card.h"
#include "widgets/composer/composer_actions.h"
#include "widgets/composer/composer_attachment_area.h"
#include "widgets/composer/try_on_slot.h"

namespace {

// Encodes a single-colour picture as PNG in memory. Such a picture is only a small file, and the
// tests count on its thumbnail being there right after the setter; largePhotoThumbnail() covers
// the slow way.
QByteArray pictureBytes(const QColor &color, QSize size = QSize(120, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Derives the Base64 text from the bytes so the two can't disagree. The bytes need not be a real
// picture or video: the state's setters take them as they are, unlike the pickers, which check the
// content.
ComposerAttachment attachment(const QByteArray &bytes, const QString &name)
{
    return ComposerAttachment{bytes, name, QString::fromLatin1(bytes.toBase64())};
}

} // namespace

// The tests change m_state directly and look at what the area then shows, or press its controls
// and look at what the state then holds. Widgets are found by object name, so renaming one in the
// area breaks tests here. The picker channel is faked and answers as cancelled, so opening a
// picker is recorded but changes nothing.
class TestComposerAttachmentArea : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The state keeps a pointer to this object, so it is made before m_state and released after
    // it.
    std::unique_ptr<ModelPresence> m_presence;
    std::unique_ptr<ComposerState> m_state;
    // Parent of the area and the actions, and so released before the state that both point to.
    std::unique_ptr<QWidget> m_window;
    // Not owned here: the window deletes it along with m_actions. Both pointers are good only
    // between init() and cleanup().
    ComposerAttachmentArea *m_area = nullptr;
    ComposerActions *m_actions = nullptr;
    QList<QStringList> m_asked; // the extensions of each picker opened

    // Finds a child by name and type together, so a right name on a widget of another type counts
    // as missing too. qFatal ends the whole run at once, which spares callers a null check.
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        T *found = m_area->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child named %s", name);
        return found;
    }
    // Asks whether the widget would show if the area did, so the answer follows the area's own
    // hiding and not the window's. Hiding a container counts for the widgets inside it.
    bool shown(const char *name) const { return child(name)->isVisibleTo(m_area); }
    AttachmentCard *card(const char *name) const { return child<AttachmentCard>(name); }
    // The list follows the order in which the slots were added as children; tryOnSlots() relies on
    // the person coming first.
    QList<TryOnSlot *> slotWidgets() const { return m_area->findChildren<TryOnSlot *>(); }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    // Made in the order of need: presence, state, window, actions, then the area, which takes both
    // the state and the actions.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_presence = std::make_unique<ModelPresence>(nullptr);
        m_presence->setProbe([](const QString &) { return true; });
        m_state = std::make_unique<ComposerState>(nullptr, std::nullopt, StudioServices{.presence = m_presence.get()});
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        m_window->setProperty("role", "bar");
        // Lets a plain QWidget paint the background a style sheet gives it, which matters for the
        // saved pictures.
        m_window->setAttribute(Qt::WA_StyledBackground);
        m_actions = new ComposerActions(m_state.get(), nullptr, m_window.get());
        m_area = new ComposerAttachmentArea(m_state.get(), m_actions, m_window.get());
        column->addWidget(m_area);
        // Takes up the spare height, so the area stays at the top with its own height and is not
        // stretched to fill the window.
        column->addStretch(1);
        m_window->resize(560, 420);
        m_window->show();
        m_asked.clear();
        MethodChannel::setHandler(
            PlatformChannels::filePicker, [this](QString, QVariantMap arguments) -> QCoro::Task<ChannelReply> {
                m_asked.append(arguments.value(QStringLiteral("allowedExtensions")).toStringList());
                // A success without a value, so the clicks in tryOnSlots() leave the slots empty.
                co_return ChannelReply::success(); // cancelled
            });
    }

    // The handler captures this object and goes first. The window takes the area and the actions
    // with it while the state they point to still exists, and the presence outlives the state.
    void cleanup()
    {
        MethodChannel::setHandler(PlatformChannels::filePicker, {});
        m_window.reset();
        m_state.reset();
        m_presence.reset();
        m_home.reset();
    }

    // The letters in `attached` and `visible` are the same, so a row reads as what goes in and
    // what comes out. For the try-on model the five attachments stay hidden and only the slots
    // show, with or without photos.
    void cardsForState_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("attached"); // n notice, p photo, g garment, v video, a voice clip
        QTest::addColumn<QString>("visible");  // the same letters for the cards shown; t the try-on slots
        QTest::newRow("nothing") << "Qwen-Image 2.1"
                                 << ""
                                 << "";
        QTest::newRow("everything") << "Qwen-Image 2.1"
                                    << "npgva"
                                    << "npgva";
        QTest::newRow("notice only") << "Wan 2.1 I2V 14B"
                                     << "n"
                                     << "n";
        QTest::newRow("video and voice clip") << "Wan 2.2 Animate 14B"
                                              << "va"
                                              << "va";
        QTest::newRow("try-on replaces all of them") << "FASHN VTON 1.5"
                                                     << "npgva"
                                                     << "t";
        QTest::newRow("try-on, empty") << "FASHN VTON 1.5"
                                       << ""
                                       << "t";
    }

    void cardsForState()
    {
        QFETCH(QString, model);
        QFETCH(QString, attached);
        QFETCH(QString, visible);
        // The model decides between the cards and the try-on slots, so it is chosen before the
        // attachments arrive.
        ComposerModel::select(*m_state, model);
        if (attached.contains('n'))
            m_state->setTemplateNotice(QStringLiteral("Attach a clear photo of a person."));
        if (attached.contains('p'))
            m_state->setReferenceImage(attachment(pictureBytes(Qt::red), QStringLiteral("me.png")));
        if (attached.contains('g'))
            m_state->setGarment(attachment(pictureBytes(Qt::blue), QStringLiteral("shirt.png")));
        // The frame comes as a separate argument: the video's own bytes are not decoded here.
        if (attached.contains('v'))
            m_state->setReferenceVideo(attachment("video", QStringLiteral("dance.mp4")), pictureBytes(Qt::green));
        if (attached.contains('a'))
            m_state->setReferenceAudio(attachment("voice", QStringLiteral("me.wav")));
        // Every card is checked in each row, so one that shows when it should not fails just like
        // one that is missing.
        QCOMPARE(shown("composerTemplateNotice"), visible.contains('n'));
        QCOMPARE(shown("composerReferenceImageCard"), visible.contains('p'));
        QCOMPARE(shown("composerGarmentCard"), visible.contains('g'));
        QCOMPARE(shown("composerReferenceVideoCard"), visible.contains('v'));
        QCOMPARE(shown("composerReferenceAudioCard"), visible.contains('a'));
        QCOMPARE(shown("composerTryOnSlots"), visible.contains('t'));
    }

    // The slider counts in steps of 5 % starting at 20 %: step 0 is 20 %, step 9 is 20 + 45 = 65
    // %, step 14 is 20 + 70 = 90 %.
    void imageCardAndStrength_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("badge");
        QTest::newRow("left end") << 0 << "Strength: 20%";
        QTest::newRow("default") << 9 << "Strength: 65%";
        QTest::newRow("right end") << 14 << "Strength: 90%";
        // Adds steps 1 to 13 without 9, which has its named row above; together with the three
        // named rows this covers the 15 positions once each.
        for (int step = 1; step < 14; ++step)
            if (step != 9)
                QTest::addRow("step %d", step) << step << QStringLiteral("Strength: %1%").arg(20 + 5 * step);
    }

    void imageCardAndStrength()
    {
        QFETCH(int, step);
        QFETCH(QString, badge);
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        // The file name is left empty on purpose, so the card has to fall back to its general
        // title.
        m_state->setReferenceImage(ComposerAttachment{pictureBytes(Qt::red), QString(), "x"});
        AttachmentCard *image = card("composerReferenceImageCard");
        QCOMPARE(image->title()->fullText(), QStringLiteral("Reference Image"));
        QVERIFY(image->thumb()->showsPicture());
        auto *slider = child<QSlider>("composerStrengthSlider");
        QCOMPARE(slider->value(), 9); // 0.65
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 14);
        // Moving the slider by code goes the same way as a user's move: the state takes the new
        // strength and the badge follows. Step 3, for example, gives "Strength: 35%" and 0.35.
        slider->setValue(step);
        QCOMPARE(image->badge()->text(), badge);
        QCOMPARE(m_state->strength(), (20 + 5 * step) / 100.0);
    }

    // A template's strength between two steps shows truthfully and sits on the nearest step.
    void strengthFromElsewhere()
    {
        m_state->setReferenceImage(attachment(pictureBytes(Qt::red), QStringLiteral("me.png")));
        // 0.72 lies between two steps: (72 - 20) / 5 = 10.4, so the slider goes to 10, the place
        // for 70 %. The badge still says 72 %, so placing the slider must not write 0.70 back to
        // the state.
        m_state->setStrength(0.72);
        QCOMPARE(card("composerReferenceImageCard")->badge()->text(), QStringLiteral("Strength: 72%"));
        QCOMPARE(child<QSlider>("composerStrengthSlider")->value(), 10);
    }

    // A drag in progress keeps its slider; the cards are the same widgets throughout.
    void updatesInPlace()
    {
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        m_state->setReferenceImage(attachment(pictureBytes(Qt::red), QStringLiteral("me.png")));
        auto *slider = child<QSlider>("composerStrengthSlider");
        // Taken before the garment is attached. The same list is expected at the end, so the
        // garment's card must already exist while hidden and be shown, not created.
        const QList<QWidget *> before = m_area->findChildren<QWidget *>();
        m_window->activateWindow();
        // A widget can only hold the keyboard focus in an active window, and the focus check below
        // depends on it.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        slider->setFocus();
        // Stands in for a mouse button held on the handle. The state changes that follow reach the
        // area in the middle of this drag.
        slider->setSliderDown(true);
        slider->setValue(3);
        // Neither change concerns the strength. An area that rebuilt its cards or reset the slider
        // on every change would lose the value, the drag or the focus.
        m_state->setPromptText(QStringLiteral("typing meanwhile"));
        m_state->setGarment(attachment(pictureBytes(Qt::blue), QStringLiteral("shirt.png")));
        QCOMPARE(slider->value(), 3);
        QVERIFY(slider->isSliderDown());
        QVERIFY(slider->hasFocus());
        slider->setSliderDown(false);
        // Step 3 is 20 + 15 = 35 %: the value set during the drag has arrived in the state and was
        // not overwritten by the other updates.
        QCOMPARE(m_state->strength(), 0.35);
        QCOMPARE(m_area->findChildren<QWidget *>(), before);
    }

    // The badge is the category in capitals, and the photo type picks the middle part of the line:
    // "model" gives "Model photo", "flat-lay" gives "Flat-lay product".
    void garmentCard_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("photoType");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("line");
        QTest::newRow("tops, worn") << "tops"
                                    << "model"
                                    << "TOPS"
                                    << "FASHN VTON 1.5 • Model photo • Maskless Try-On";
        QTest::newRow("bottoms, flat") << "bottoms"
                                       << "flat-lay"
                                       << "BOTTOMS"
                                       << "FASHN VTON 1.5 • Flat-lay product • Maskless Try-On";
        QTest::newRow("one-pieces") << "one-pieces"
                                    << "model"
                                    << "ONE-PIECES"
                                    << "FASHN VTON 1.5 • Model photo • Maskless Try-On";
    }

    void garmentCard()
    {
        QFETCH(QString, category);
        QFETCH(QString, photoType);
        QFETCH(QString, badge);
        QFETCH(QString, line);
        // An image model and not the try-on one, since in try-on mode the garment sits in slot 2
        // and this card is hidden.
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        m_state->setGarment(ComposerAttachment{pictureBytes(Qt::blue), QString(), "x"});
        // Set after the garment, so the card has to follow a change of the category and the photo
        // type while it is already showing.
        m_state->setTryonCategory(category);
        m_state->setGarmentPhotoType(photoType);
        AttachmentCard *garment = card("composerGarmentCard");
        QCOMPARE(garment->title()->fullText(), QStringLiteral("Garment / Clothing"));
        QCOMPARE(garment->badge()->text(), badge);
        QCOMPARE(garment->findChild<QLabel *>("composerAttachmentLine")->text(), line);
    }

    // Two things vary on their own: whether a character photo is attached, which decides the badge
    // and the line, and whether the first frame can be decoded, which decides only the thumbnail.
    void videoCard_data()
    {
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("picture");
        const QString subject = QStringLiteral(
            "Using video as motion guide & subject. (Attach a photo to swap character!)");
        const QString retarget = QStringLiteral("Motion will be retargeted onto your character image");
        QTest::newRow("video alone") << false << pictureBytes(Qt::green) << "Video Input (Motion + Subject)" << subject
                                     << true;
        QTest::newRow("with a photo") << true << pictureBytes(Qt::green) << "Motion Template" << retarget << true;
        QTest::newRow("no first frame") << false << QByteArray() << "Video Input (Motion + Subject)" << subject
                                        << false;
        // Bytes that are not a picture must end like no bytes at all: no thumbnail, with the texts
        // unchanged.
        QTest::newRow("a frame that is no picture")
            << false << QByteArray("garbage") << "Video Input (Motion + Subject)" << subject << false;
    }

    void videoCard()
    {
        QFETCH(bool, photo);
        QFETCH(QByteArray, frame);
        QFETCH(QString, badge);
        QFETCH(QString, line);
        QFETCH(bool, picture);
        m_state->setVideoModel(QStringLiteral("Wan 2.2 Animate 14B"));
        m_state->setReferenceVideo(ComposerAttachment{"video", QString(), "dmlkZW8="}, frame);
        // Attached after the video, so the video's card has to change its texts when another slot
        // is filled.
        if (photo)
            m_state->setReferenceImage(attachment(pictureBytes(Qt::red), QStringLiteral("me.png")));
        AttachmentCard *video = card("composerReferenceVideoCard");
        QCOMPARE(video->title()->fullText(), QStringLiteral("Driving Video Template"));
        QCOMPARE(video->badge()->text(), badge);
        QCOMPARE(video->findChild<QLabel *>("composerAttachmentLine")->text(), line);
        QCOMPARE(video->thumb()->showsPicture(), picture);
    }

    void voiceCard()
    {
        m_state->setVoiceModel(QStringLiteral("Breeze TTS 2"));
        m_state->setReferenceAudio(ComposerAttachment{"voice", QString(), "dm9pY2U="});
        AttachmentCard *voice = card("composerReferenceAudioCard");
        QCOMPARE(voice->title()->fullText(), QStringLiteral("Voice Reference Clip"));
        QCOMPARE(voice->badge()->text(), QStringLiteral("Zero-Shot Voice Cloning"));
        QCOMPARE(voice->findChild<QLabel *>("composerAttachmentLine")->text(),
                 QStringLiteral("Chatterbox will clone this speaker's voice characteristics and tone."));
        QVERIFY(!voice->thumb()->showsPicture());
        // A file name can hold anything, tags included. With the plain text format the title shows
        // them as typed and does not turn "my" bold.
        m_state->setReferenceAudio(attachment("voice", QStringLiteral("<b>my</b> voice.wav")));
        QCOMPARE(voice->title()->fullText(), QStringLiteral("<b>my</b> voice.wav"));
        QCOMPARE(voice->title()->textFormat(), Qt::PlainText);
    }

    // A large photo is decoded on a worker thread; a newer one that arrives meanwhile wins.
    void largePhotoThumbnail()
    {
        QImage noise(900, 900, QImage::Format_RGB32);
        // A fixed seed gives the same picture in every run. The multiplication below wraps at 32
        // bits, which unsigned arithmetic allows.
        quint32 seed = 12345;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) {
                // Noise hardly compresses, so the PNG stays near its raw 900 × 900 × 3 = 2,430,000
                // bytes. A picture of one colour at this size would shrink far below the limit
                // checked next.
                seed = seed * 1664525u + 1013904223u;
                noise.setPixel(x, y, seed | 0xFF000000u);
            }
        QByteArray large;
        QBuffer buffer(&large);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        // Guards the test itself: with a smaller file the thumbnail could be decoded at once and
        // the worker would not be tried.
        QVERIFY(large.size() > 1024 * 1024);

        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        AttachmentThumb *thumb = card("composerReferenceImageCard")->thumb();
        m_state->setReferenceImage(attachment(large, QStringLiteral("big.png")));
        // Has to come before the event loop turns again, since the finished picture is delivered
        // through the loop.
        QVERIFY(!thumb->showsPicture()); // not decoded on the loop
        QTRY_VERIFY(thumb->showsPicture());

        const QByteArray copy(large.constData(), large.size()); // another buffer: decoded again
        m_state->setReferenceImage(attachment(copy, QStringLiteral("big copy.png")));
        // Set without a turn of the loop in between, so the copy's decode may still be running or
        // its result waiting. The result belongs to a photo that has been replaced and has to be
        // dropped.
        m_state->setReferenceImage(attachment("not a picture", QStringLiteral("broken.png")));
        QVERIFY(!thumb->showsPicture());
        // The copy's decode ending after the newer picture does not bring it back.
        QThreadPool::globalInstance()->waitForDone();
        // waitForDone() ends the decoding but delivers nothing to this thread. The first pass
        // takes what the workers posted, and the second what was posted while doing so.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!thumb->showsPicture());
    }

    void longTitleEndsInEllipsis()
    {
        // 22 characters eight times plus ".png" make 180, far more than a card in a window 560
        // pixels wide can show.
        const QString name = QStringLiteral("a_very_long_file_name_").repeated(8) + QStringLiteral(".png");
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        m_state->setReferenceImage(attachment(pictureBytes(Qt::red), name));
        ElidingLabel *title = card("composerReferenceImageCard")->title();
        // Polled, because the text is cut to the width the layout gives the label, and that may
        // come a little later. fullText() and the tool tip keep the whole name.
        QTRY_VERIFY(title->text().endsWith(QStringLiteral("…")));
        QCOMPARE(title->toolTip(), name);
        QVERIFY(title->width() < title->fontMetrics().horizontalAdvance(name));
    }

    // Only removing the reference image puts the strength back to its default of 0.65, since the
    // strength belongs to that image. The other three leave the 0.3 set by the test.
    void closeButtons_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<double>("strengthAfter");
        QTest::newRow("image card") << "composerReferenceImageCard"
                                    << "Remove reference image" << 0.65;
        QTest::newRow("garment card") << "composerGarmentCard"
                                      << "Remove garment" << 0.3;
        QTest::newRow("video card") << "composerReferenceVideoCard"
                                    << "Remove template video" << 0.3;
        QTest::newRow("voice card") << "composerReferenceAudioCard"
                                    << "Remove voice clip" << 0.3;
    }

    void closeButtons()
    {
        QFETCH(QString, card);
        QFETCH(QString, toolTip);
        QFETCH(double, strengthAfter);
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        const ComposerAttachment photo = attachment(pictureBytes(Qt::red), QStringLiteral("me.png"));
        m_state->setReferenceImage(photo);
        m_state->setGarment(photo);
        m_state->setReferenceVideo(photo, pictureBytes(Qt::green));
        m_state->setReferenceAudio(photo);
        // Differs from the default, so that a reset and an untouched value can be told apart.
        m_state->setStrength(0.3);
        // The fetched variable `card` hides the helper of the same name inside this function, so
        // the widget is looked up directly.
        AttachmentCard *target = m_area->findChild<AttachmentCard *>(card);
        QVERIFY(target);
        QToolButton *close = target->closeButton();
        QCOMPARE(close->toolTip(), toolTip);
        QCOMPARE(close->accessibleName(), toolTip);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!target->isVisibleTo(m_area));
        // Each line expects an empty slot only when its own card was closed, so one click that
        // emptied a second slot would fail.
        QCOMPARE(m_state->referenceImage().isEmpty(), card == QLatin1String("composerReferenceImageCard"));
        QCOMPARE(m_state->garment().isEmpty(), card == QLatin1String("composerGarmentCard"));
        QCOMPARE(m_state->referenceVideo().isEmpty(), card == QLatin1String("composerReferenceVideoCard"));
        // The first frame belongs to the video and goes with it; a frame left behind could show up
        // with the next video.
        QCOMPARE(m_state->videoFirstFrameBytes().isEmpty(), card == QLatin1String("composerReferenceVideoCard"));
        QCOMPARE(m_state->referenceAudio().isEmpty(), card == QLatin1String("composerReferenceAudioCard"));
        QCOMPARE(m_state->strength(), strengthAfter);
    }

    void templateNotice()
    {
        // A try-on template's notice waits while the composer stays in try-on mode.
        m_state->setImageModel(QStringLiteral("FASHN VTON 1.5"));
        m_state->setTemplateNotice(QStringLiteral("Upload a full-body photo."));
        // The notice is kept in the state and only hidden, which is why it appears below as soon
        // as the mode changes, without being set again.
        QVERIFY(!shown("composerTemplateNotice"));
        m_state->setMode(QStringLiteral("Image Mode"));
        QVERIFY(shown("composerTemplateNotice"));
        QCOMPARE(child<QLabel>("composerTemplateNoticeText")->text(), QStringLiteral("Upload a full-body photo."));
        QTest::mouseClick(child<QToolButton>("composerTemplateNoticeClose"), Qt::LeftButton);
        // The close button clears the notice in the state and does not merely hide it, so it can't
        // come back with the next update.
        QVERIFY(!m_state->templateNotice());
        QVERIFY(!shown("composerTemplateNotice"));
    }

    void tryOnSlots()
    {
        m_state->setImageModel(QStringLiteral("FASHN VTON 1.5"));
        const QList<TryOnSlot *> two = slotWidgets();
        QCOMPARE(two.size(), 2);
        TryOnSlot *person = two.at(0);
        TryOnSlot *garment = two.at(1);
        QCOMPARE(person->accessibleName(), QStringLiteral("1. Person Photo"));
        QCOMPARE(garment->accessibleName(), QStringLiteral("2. Garment Photo"));
        QCOMPARE(person->line()->fullText(), QStringLiteral("Attach human photo"));
        QCOMPARE(garment->line()->fullText(), QStringLiteral("Attach Shadda/clothing"));
        QVERIFY(!person->isFilled() && !person->closeButton()->isVisibleTo(person));
        QVERIFY(!person->check()->isVisibleTo(person));
        // Compared while both are empty and their texts differ in length, so the halves must come
        // from the layout and not from the content.
        QCOMPARE(person->width(), garment->width()); // equal halves

        // The whole slot picks its photo, by mouse or key.
        QTest::mouseClick(person, Qt::LeftButton, {}, QPoint(person->width() - 40, person->height() / 2));
        // The slot starts the picker without waiting for it, so the request is recorded in a later
        // turn of the loop. The point clicked is near the right edge, where the hidden close
        // button can't take the click.
        QTRY_COMPARE(m_asked.size(), 1);
        garment->setFocus();
        // The key has to do the same as the click, so the slot can be used without a mouse.
        QTest::keyClick(garment, Qt::Key_Space);
        QTRY_COMPARE(m_asked.size(), 2);
        QCOMPARE(m_asked.at(0), (QStringList{"jpg", "jpeg", "png", "webp"}));

        // Set through the state because the fake picker answers as cancelled and the two requests
        // above filled nothing.
        m_state->setReferenceImage(attachment(pictureBytes(Qt::red), QStringLiteral("me.png")));
        m_state->setGarment(attachment(pictureBytes(Qt::blue), QStringLiteral("shirt.png")));
        QVERIFY(person->isFilled() && garment->isFilled());
        QVERIFY(person->check()->isVisibleTo(person) && person->thumb()->showsPicture());
        QCOMPARE(person->line()->fullText(), QStringLiteral("me.png"));
        QCOMPARE(garment->line()->fullText(), QStringLiteral("shirt.png"));
        // The dynamic property has to agree with isFilled(); it is a second copy of the same fact.
        QCOMPARE(person->property("filled").toBool(), true);

        // A garment from try-on shows as a card in image mode, and back in slot 2.
        m_state->setMode(QStringLiteral("Image Mode"));
        QVERIFY(shown("composerGarmentCard") && !shown("composerTryOnSlots"));
        m_state->setMode(QStringLiteral("Virtual Try-On"));
        // The garment stayed in the state through both switches of mode, so the same slot widget
        // is filled again without a new pick.
        QVERIFY(!shown("composerGarmentCard") && shown("composerTryOnSlots") && garment->isFilled());

        // The slot's close removes the photo without opening the picker; strength stays.
        m_state->setStrength(0.4);
        QCOMPARE(person->closeButton()->toolTip(), QStringLiteral("Remove person photo"));
        QCOMPARE(garment->closeButton()->toolTip(), QStringLiteral("Remove garment photo"));
        QTest::mouseClick(person->closeButton(), Qt::LeftButton);
        QTest::mouseClick(garment->closeButton(), Qt::LeftButton);
        QTest::qWait(0); // deliberate: one turn of the loop, no picker
        // The close button lies inside a slot that reacts to clicks itself. A click passed on to
        // the slot would open a picker and raise the count to 3.
        QCOMPARE(m_asked.size(), 2);
        QVERIFY(m_state->referenceImage().isEmpty() && m_state->garment().isEmpty());
        // Unlike the close button of the image card, which sets the strength back to 0.65, the
        // slot's leaves it at 0.4.
        QCOMPARE(m_state->strength(), 0.4);
        QVERIFY(!person->isFilled() && !person->closeButton()->isVisibleTo(person));
    }

    void controlsAreNamedAndReachable()
    {
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        const ComposerAttachment photo = attachment(pictureBytes(Qt::red), QStringLiteral("me.png"));
        m_state->setTemplateNotice(QStringLiteral("notice"));
        m_state->setReferenceImage(photo);
        m_state->setGarment(photo);
        m_state->setReferenceVideo(photo, {});
        m_state->setReferenceAudio(photo);
        // Goes through the try-on mode and back, so the slots and the cards have both been in use
        // before the controls are collected.
        m_state->setImageModel(QStringLiteral("FASHN VTON 1.5"));
        m_state->setMode(QStringLiteral("Image Mode"));
        QStringList missing;
        // findChildren also returns hidden widgets, so the slots are checked too although the
        // cards are showing.
        for (QWidget *widget : m_area->findChildren<QWidget *>()) {
            const bool pressable = qobject_cast<QToolButton *>(widget) || qobject_cast<QSlider *>(widget)
                                   || dynamic_cast<TryOnSlot *>(widget);
            if (!pressable)
                continue;
            // Needs both a name for screen readers and a focus policy that includes Tab. A control
            // that lacks either is collected, so one run reports them all and not just the first.
            if (widget->accessibleName().isEmpty() || !(widget->focusPolicy() & Qt::TabFocus))
                missing << widget->objectName();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    void pictures()
    {
        // Without the variable the test is skipped and writes nothing. With it, one file per theme
        // is saved for each of the four views.
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        m_state->setImageModel(QStringLiteral("Qwen-Image 2.1"));
        m_state->setTemplateNotice(QStringLiteral("Upload a clear, front-facing photo of a person to animate."));
        m_state->setReferenceImage(attachment(pictureBytes(QColor(200, 120, 80), QSize(300, 200)),
                                              QStringLiteral("portrait_of_a_traveller_in_the_mountains_at_dawn.png")));
        m_state->setGarment(attachment(pictureBytes(QColor(60, 90, 200)), QStringLiteral("denim_jacket.jpg")));
        m_state->setReferenceVideo(attachment("video", QStringLiteral("dance_motion.mp4")),
                                   pictureBytes(QColor(60, 160, 90)));
        m_state->setReferenceAudio(attachment("voice", QStringLiteral("my_voice.wav")));
        const auto save = [&](const QString &name) {
            // Saves the same view twice, as name_dark.png and name_light.png, with the content
            // unchanged between them.
            for (const bool dark : {true, false}) {
                TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
                // Lets the new theme and any pending layout take effect, so that the height
                // measured next fits what is drawn.
                QCoreApplication::processEvents();
                m_window->adjustSize();
                // Keeps the width at 560 for comparable pictures and lets only the height follow
                // the content.
                m_window->resize(560, m_window->sizeHint().height());
                QVERIFY(m_window->grab().save(
                    QDir(folder).filePath(name + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")))));
            }
            // The theme is global and initTestCase() sets it only once, so whatever runs next
            // would otherwise be drawn in the light one.
            TaverinTheme::apply(TaverinTheme::dark());
        };
        save(QStringLiteral("composer_attachment_cards"));
        // No first frame this time, and the photo is removed next, so this view has the video card
        // without a thumbnail and with its text for a video alone.
        m_state->setReferenceVideo(attachment("video", QStringLiteral("no_frame.mp4")), {});
        m_state->removeReferenceImage(true);
        save(QStringLiteral("composer_attachment_cards_no_photo"));
        m_state->setImageModel(QStringLiteral("FASHN VTON 1.5"));
        save(QStringLiteral("composer_try_on_empty"));
        m_state->setReferenceImage(attachment(pictureBytes(QColor(200, 120, 80)), QStringLiteral("me.png")));
        save(QStringLiteral("composer_try_on_one"));
    }
};

QTEST_MAIN(TestComposerAttachmentArea)
#include "tst_composer_attachment_area.moc"
