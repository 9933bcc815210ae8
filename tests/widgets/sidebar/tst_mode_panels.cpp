// The side panel's four mode pages: locks by the disk, taps, chips, the voice preview and the cloning pick.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <QCoro/QCoroTimer>

#include "models/image_template_catalog.h"
#include "models/video_template_catalog.h"
#include "platform/file_picker.h"
#include "platform/method_channel.h"
#include "services/downloads/model_download_service.h"
#include "services/net/start_detached.h"
#include "services/workspace/model_presence.h"
#include "services/studio_services.h"
#include "support/shown_text.h"
#include "support/temp_home.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/clamped_text.h"
#include "widgets/downloads/model_download_button.h"
#include "widgets/sidebar/enhancer_mode_panel.h"
#include "widgets/sidebar/image_mode_panel.h"
#include "widgets/sidebar/mode_page.h"
#include "widgets/sidebar/mode_panel_parts.h"
#include "widgets/sidebar/sidebar_template_card.h"
#include "widgets/sidebar/video_mode_panel.h"
#include "widgets/sidebar/voice_mode_panel.h"
#include "widgets/templates/silent_video_preview_player.h"

namespace {
// Qt Test cases drive the four side-panel mode pages through clicks, refreshes and reads of their
// state, against model files written into a temporary home. Each test starts in init(), which
// points the download service at that home and opens a host window, and ends in cleanup(), which
// restores the saved options. The page builders hook page callbacks to one shared list of strings,
// so a test can check what was reported and in which order. Disk changes reach an existing page
// through its refresh(), so tests write files first and then either build the page or refresh it.
// File picks go through a fake handler on the platform channel, and asynchronous results are
// awaited with the QTRY macros.
constexpr qint64 kMiB = 1024 * 1024;

// A file of `size` bytes that takes no room (sparse).
bool writeSized(const QString &path, qint64 size)
{
    // A failed mkpath needs no check of its own: the open below then fails and the function
    // returns false, which callers pass to QVERIFY. WriteOnly truncates an existing file before
    // resize() extends it, so the final size is `size` whatever was there before.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Text of the toast now showing, or a null string when there is no toast or it has no message
// label. A comparison with an expected message therefore fails cleanly instead of dereferencing
// null.
QString toastText()
{
    QWidget *card = AppToast::current();
    if (!card)
        return QString();
    auto *text = card->findChild<ClampedText *>(QStringLiteral("toastMessage"));
    return text ? text->text() : QString();
}

// First card whose content name equals `name`, letter case included, or null. Several tests
// dereference the result directly, so a name passed there has to exist on the page.
SidebarModelCard *cardNamed(const QList<SidebarModelCard *> &cards, const QString &name)
{
    for (SidebarModelCard *card : cards) {
        if (card->content().name == name)
            return card;
    }
    return nullptr;
}

SidebarTemplateCard *templateCard(const QList<SidebarTemplateCard *> &cards, const QString &id)
{
    for (SidebarTemplateCard *card : cards) {
        if (card->templateId() == id)
            return card;
    }
    return nullptr;
}

// Matches by accessible name, not by the text drawn on the chip, so chips need an accessible name
// equal to their category label for these tests to find them.
QPushButton *chipLabelled(CategoryChipRow *row, const QString &label)
{
    for (QPushButton *chip : row->chips()) {
        if (chip->accessibleName() == label)
            return chip;
    }
    return nullptr;
}
// What a page holds, in order: each widget's class, name and text.
QStringList outline(const QWidget *page)
{
    // findChildren() goes through the whole subtree, so nested widgets count too, and an extra,
    // missing or reordered widget shows up as a difference between two lists.
    QStringList lines;
    for (const QWidget *widget : page->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<const QLabel *>(widget))
            text = label->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            text = button->text();
        // isHidden() reads a widget's own hidden flag and prints as 1 or 0. isVisible() would be
        // no use for this comparison: the pages compared are not shown, so it would be false for
        // each widget.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), text,
                          widget->accessibleName())
                     .arg(widget->isHidden());
    }
    return lines;
}

// A page of each mode, built at once or in parts.
ModePage *makePage(const QString &kind, ModePage::Build how)
{
    // Any kind other than voice, video or image falls through to the enhancer page, so a misspelt
    // kind does not fail here. The page gets empty callbacks and no parent; the caller owns it.
    if (kind == QLatin1String("voice"))
        return new VoiceModePanel({}, nullptr, how);
    if (kind == QLatin1String("video"))
        return new VideoModePanel({}, {}, {}, nullptr, how);
    if (kind == QLatin1String("image"))
        return new ImageModePanel({}, {}, {}, nullptr, how);
    return new EnhancerModePanel({}, {}, nullptr, how);
}
} // namespace

// Fixture shared by the tests. Pages belong to the test method through a unique_ptr and are also
// children of the host window. They go when the method returns, before cleanup() destroys the
// window, and a child deleted first detaches itself from its parent, so nothing is deleted twice.
class TestModePanels : public QObject
{
    Q_OBJECT
private:
    // Temporary home that modelsDir() and the picked files live in. It is created before the
    // window in init() and released after it in cleanup().
    std::unique_ptr<TempHome> home;
    std::unique_ptr<QWidget> window;
    // What the page callbacks reported, in call order, as a prefix plus a name or id, for example
    // "model:" followed by the model name. Emptied in init(), so a test sees its own calls.
    QStringList calls;
    // Download service options as they were before init() changed them. cleanup() puts them back,
    // because the service is shared through StudioServices and outlives a single test.
    ModelDownloadService::Options savedOptions;

    // The folder name goes through the same normalizeModelId() that the service offers, so tests
    // can pass a card's display name and need not know the folder's spelling.
    QString modelFolder(const QString &name) const
    {
        return QDir(home->modelsDir()).filePath(ModelDownloadService::normalizeModelId(name));
    }
    // A model folder as a finished download leaves it: the files and the completion stamp.
    void installModel(const QString &name, qint64 size = 2 * kMiB,
                      const QString &file = QStringLiteral("model.safetensors"))
    {
        // The default size of 2 MiB is well above the 1 MiB a model file must exceed. QVERIFY in a
        // helper returns from the helper alone: a failed write marks the test as failed, but the
        // caller carries on.
        const QString folder = modelFolder(name);
        QVERIFY(writeSized(QDir(folder).filePath(file), size));
        QVERIFY(writeSized(QDir(folder).filePath(ModelDownloadService::completionStamp), 10));
    }

    template<typename Panel>
    Panel *host(Panel *panel)
    {
        // setParent() hides a widget, so show() has to come after it. The width of 318 px is the
        // side panel's, the one pagesFitThePanel() measures against. The panel is returned for
        // chaining, and its ownership stays with the caller's unique_ptr.
        panel->setParent(window.get());
        panel->resize(318, 900);
        panel->show();
        return panel;
    }
    std::unique_ptr<ImageModePanel> imagePanel()
    {
        // The three callbacks record into the shared list with different prefixes, so one
        // comparison of `calls` proves both which callback ran and in what order. They capture the
        // fixture, which outlives the page.
        auto panel = std::make_unique<ImageModePanel>([this] { calls << "newImage"; },
                                                      [this](const QString &m) { calls << "model:" + m; },
                                                      [this](const ImageTemplate &t) { calls << "template:" + t.id; });
        host(panel.get());
        return panel;
    }
    std::unique_ptr<VideoModePanel> videoPanel()
    {
        auto panel = std::make_unique<VideoModePanel>([this] { calls << "newVideo"; },
                                                      [this](const QString &m) { calls << "model:" + m; },
                                                      [this](const VideoTemplate &t) { calls << "template:" + t.id; });
        host(panel.get());
        return panel;
    }
    std::unique_ptr<EnhancerModePanel> enhancerPanel()
    {
        auto panel = std::make_unique<EnhancerModePanel>([this] { calls << "newEnhance"; },
                                                         [this](const QString &m) { calls << "model:" + m; });
        host(panel.get());
        return panel;
    }
    std::unique_ptr<VoiceModePanel> voicePanel()
    {
        // The voice page takes a single callback, for a new project. Choosing a voice model or a
        // persona therefore leaves no trace in `calls`, and tests read those choices from the
        // panel's getters.
        auto panel = std::make_unique<VoiceModePanel>([this] { calls << "newVoice"; });
        host(panel.get());
        return panel;
    }

    // A picker that answers each pick with `files` (a null value: cancelled).
    static void installPicker(QVariant files, int *picks = nullptr)
    {
        // Even the cancelled case is a successful reply, just with a null value. When `picks` is
        // given it counts the requests and must stay valid for as long as a pick can arrive.
        // Calling this again with other files changes the answer for later picks.
        MethodChannel::setHandler(PlatformChannels::filePicker,
                                  [files, picks](QString, QVariantMap) -> QCoro::Task<ChannelReply> {
                                      if (picks)
                                          ++*picks;
                                      co_return ChannelReply::success(files);
                                  });
    }
    static QVariantMap pickedFile(const QString &path)
    {
        // The size is read from disk at the time of the call, so the file must have been written
        // before; for a missing file QFileInfo reports 0.
        return {{"path", path}, {"name", QFileInfo(path).fileName()}, {"size", QFileInfo(path).size()}};
    }

private slots:
    void initTestCase()
    {
        // Dark is the baseline theme. A test that switches to light has to set dark again before
        // it ends, since this runs once and not before each test.
        TaverinTheme::apply(TaverinTheme::dark());
        // One minute keeps a toast up long enough to be read on a slow machine. It also means that
        // toasts do not go away by themselves between tests, which is why cleanup() dismisses
        // them.
        AppToast::setDisplayDurationMs(60000);
    }
    void init()
    {
        // The home comes first because the paths set below are built from it.
        home = std::make_unique<TempHome>();
        QVERIFY(home->isValid());
        // The upscaler's fixed engine places, inside the temporary home.
        savedOptions = StudioServices::current().downloadService()->options();
        // The change is made on a copy of the saved options, so fields other than the two
        // directories keep their values.
        auto options = savedOptions;
        options.workspaceModelsDir = home->filePath(QStringLiteral("workspace-models"));
        options.rootModelsDir = home->filePath(QStringLiteral("root-models"));
        StudioServices::current().downloadService()->setOptions(options);
        // Model presence is read again once the home and the options are in place. Pages built by
        // a test then start from the empty temporary folders and not from what the previous test
        // left in memory.
        StudioServices::current().modelPresence()->refresh();
        window = std::make_unique<QWidget>();
        window->resize(400, 1000);
        window->show();
        calls.clear();
    }
    void cleanup()
    {
        // The current toast is reached through a static accessor, so one left over would be seen
        // by the next test; modelTap() for instance checks that no toast exists after a tap on a
        // usable card.
        AppToast::dismiss();
        MethodChannel::setHandler(PlatformChannels::filePicker, {});
        // The window goes before the options and the home, so no widget hosted in it is left while
        // the folders disappear.
        window.reset();
        StudioServices::current().downloadService()->setOptions(savedOptions);
        home.reset();
        // Last on purpose: presence is refreshed when the options are restored and the temporary
        // folders are gone, so it no longer holds models from this test.
        StudioServices::current().modelPresence()->refresh();
    }

    // A page built in parts, one at a time, ends as the page built at once; until its last
    // part it is not complete.
    void builtInPartsMatchesBuiltAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        // These strings are the kinds that makePage() tells apart, and they double as row names.
        for (const char *kind : {"voice", "video", "image", "enhancer"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void builtInPartsMatchesBuiltAtOnce()
    {
        QFETCH(QString, kind);
        std::unique_ptr<ModePage> atOnce(makePage(kind, ModePage::Build::now));
        QVERIFY(atOnce->isBuilt());
        std::unique_ptr<ModePage> inParts(makePage(kind, ModePage::Build::inParts));
        // A page built in parts starts with no child widgets at all; the constructor must leave
        // the whole construction to buildMore().
        QVERIFY(!inParts->isBuilt());
        QVERIFY(inParts->findChildren<QWidget *>().isEmpty());
        int parts = 0;
        // A deadline of 0 has expired from the start, so each call adds one part and returns.
        // buildMore() returns true when the page is complete, which ends the loop.
        while (!inParts->buildMore(QDeadlineTimer(0))) {
            ++parts;
            QVERIFY(!inParts->isBuilt());
        }
        // The call that returns true is not counted, so 3 here means at least four calls. This
        // keeps the test from passing with a page that builds itself in one go.
        QVERIFY(parts >= 3);
        QVERIFY(inParts->isBuilt());
        QCOMPARE(outline(inParts.get()), outline(atOnce.get()));
        // Nothing is left to add.
        QVERIFY(inParts->buildMore());
        QCOMPARE(outline(inParts.get()), outline(atOnce.get()));
    }

    // Only a complete file of more than 1 MiB outside ".part" files unlocks, from the
    // next refresh on.
    void lockTable_data()
    {
        // `files` and `sizes` are parallel lists: entry i of one belongs to entry i of the other,
        // and paths are relative to the model's folder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("empty folder") << QStringList{} << QList<qint64>{} << false;
        QTest::newRow("only .part files")
            << QStringList{"a.safetensors.part", "b.part"} << QList<qint64>{5 * kMiB, 3 * kMiB} << false;
        // The limit is exclusive: 1,048,576 bytes stay locked and 1,048,577 unlock.
        QTest::newRow("exactly 1 MiB") << QStringList{"model.safetensors"} << QList<qint64>{kMiB} << false;
        QTest::newRow("1 MiB + 1") << QStringList{"model.safetensors"} << QList<qint64>{kMiB + 1} << true;
        // Sizes are not added up. The two whole files come to 900 + 1,048,576 = 1,049,476 bytes,
        // which is over 1 MiB together, yet neither is over it alone and the large one is a
        // partial file.
        QTest::newRow("small files and a large .part") << QStringList{"config.json", "tokenizer.json", "model.part"}
                                                       << QList<qint64>{900, kMiB, 9 * kMiB} << false;
        QTest::newRow("large file nested deep")
            << QStringList{"unet/weights/model.bin"} << QList<qint64>{kMiB + 1} << true;
    }
    void lockTable()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, unlocked);
        auto panel = imagePanel();
        SidebarModelCard *card = cardNamed(panel->modelCards(), "SDXL Base 1.0");
        QVERIFY(card);
        QCOMPARE(card->stateName(), QStringLiteral("locked"));
        QVERIFY(!card->notDownloadedBadge()->isHidden());

        const QString folder = modelFolder("SDXL Base 1.0");
        QVERIFY(QDir().mkpath(folder));
        // The completion stamp is written for every row, so the rows differ in their model files
        // alone and a locked result cannot come from a missing stamp.
        QVERIFY(writeSized(QDir(folder).filePath(ModelDownloadService::completionStamp), 10));
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(writeSized(QDir(folder).filePath(files[i]), sizes[i]));
        // Not before the next refresh: drawing never walks the folder.
        QCOMPARE(card->stateName(), QStringLiteral("locked"));
        // The card pointer taken before is used again after this call, so the test also relies on
        // refresh() updating the existing cards instead of replacing them.
        panel->refresh();
        QCOMPARE(card->stateName(), unlocked ? QStringLiteral("usable") : QStringLiteral("locked"));
        QCOMPARE(card->notDownloadedBadge()->isHidden(), unlocked);
        // The template of that model follows the same test.
        for (SidebarTemplateCard *t : panel->templateCards()) {
            if (t->modelName() == QLatin1String("SDXL Base 1.0"))
                QCOMPARE(t->isDownloaded(), unlocked);
        }
    }

    // A locked card's content shows at 65 % over the card's ground, as through an opacity
    // effect, but under a veil of the ground instead: nothing of the card is rendered
    // apart, clicks still reach the content, and a usable card has no veil.
    void lockedContentShowsAtItsOpacity_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void lockedContentShowsAtItsOpacity()
    {
        QFETCH(bool, dark);
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        // The card stands alone here, without a page or files on disk; its state is set by hand
        // below.
        SidebarModelCard card(SidebarModelCard::Kind::video,
                              {.id = "wan",
                               .name = "Wan 2.1 T2V 1.3B",
                               .tag = "Fast",
                               .desc = "Text to video",
                               .resolution = "480p",
                               .speed = "Fast",
                               .downloadId = {},
                               .downloadName = {}},
                              [] {});
        card.resize(280, 150);
        card.setState(false, false);
        // Moves the lock animation straight to its end, so the final opacity can be read without
        // waiting for the event loop.
        card.lock()->animation()->setCurrentTime(SidebarModelCard::changeMs);
        QCOMPARE(card.contentOpacity(), 0.65);
        QVERIFY(qAbs(card.contentCover() - 0.35) < 1e-9);
        // A QGraphicsEffect makes Qt render the widget into a separate pixmap first. The card gets
        // its faded look from the veil instead, so no effect may be present anywhere below it.
        QVERIFY(card.findChildren<QGraphicsEffect *>().isEmpty());
        auto *veil = card.findChild<QWidget *>(QStringLiteral("SidebarModelCardVeil"));
        QVERIFY(veil && !veil->isHidden());
        QVERIFY(veil->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Two pictures of the same card: this one with the veil, the next with the veil hidden.
        // The first should equal the second blended with the ground colour. RGB32 carries no
        // alpha, so the channels can be compared directly.
        const QImage faded = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
        veil->hide();
        const QImage whole = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor ground = themeColor(ColorRole::card);
        int worst = 0;
        const QRect area = veil->geometry();
        // Without a minimum area the test could pass on nothing: an empty veil rectangle would
        // skip the loops and leave `worst` at 0.
        QVERIFY(area.width() > 200 && area.height() > 60);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor content = whole.pixelColor(x, y), shown = faded.pixelColor(x, y);
                // Blend per colour channel: with content 200 and ground 20 the expected value is
                // 0.65 * 200 + 0.35 * 20 = 137.
                const auto expect = [&](int c, int g) { return int(std::lround(0.65 * c + 0.35 * g)); };
                worst = std::max({worst, std::abs(shown.red() - expect(content.red(), ground.red())),
                                  std::abs(shown.green() - expect(content.green(), ground.green())),
                                  std::abs(shown.blue() - expect(content.blue(), ground.blue()))});
            }
        // The theme is restored before the verdict because a failing QVERIFY2 returns from the
        // method at once, and the tests after it would then run in the light theme. The ground
        // colour was read earlier, while the row's own theme was active.
        TaverinTheme::apply(TaverinTheme::dark());
        // Up to 2 steps out of 255 per channel are accepted, which leaves room for rounding in the
        // painting. The message gives the largest difference found.
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));

        // The first argument is what separates this call from the locked one above: with it true
        // the card is uncovered, so the cover drops from 0.35 to 0.
        card.setState(true, false);
        card.lock()->animation()->setCurrentTime(SidebarModelCard::changeMs);
        QCOMPARE(card.contentCover(), 0.0);
        QVERIFY(veil->isHidden());
    }

    // Each page tests its own names; both Chatterbox cards share one download, the
    // cloud-only card tests its title; a refresh keeps every download control.
    void locksAcrossPanels()
    {
        auto image = imagePanel();
        auto video = videoPanel();
        auto enhancer = enhancerPanel();
        auto voice = voicePanel();
        // A QPointer turns null when its object is destroyed. Holding the controls this way lets
        // the check after the refreshes notice a control that was deleted and built anew, which a
        // raw pointer could not show.
        QList<QPointer<ModelDownloadButton>> controls;
        for (SidebarModelCard *card : image->modelCards() + video->modelCards() + voice->modelCards()) {
            if (card->downloadButton())
                controls.append(card->downloadButton());
        }
        // Five controls on the image page, five on the video page and two on the voice page. The
        // cloud-only voice card has no download button and so adds nothing; the enhancer page is
        // left out of this count.
        QCOMPARE(controls.size(), 5 + 5 + 2);
        // At this point nothing is installed, so even the card that a page has selected from the
        // start says "locked": a missing model takes precedence over the selection in stateName().
        for (SidebarModelCard *card :
             image->modelCards() + video->modelCards() + enhancer->modelCards() + voice->modelCards())
            QCOMPARE(card->stateName(), QStringLiteral("locked"));

        installModel("Wan 2.1 T2V 1.3B");
        installModel("Real-ESRGAN Anime 6B");
        installModel("Chatterbox TTS");
        for (auto refresh :
             std::initializer_list<std::function<void()>>{[&] { image->refresh(); }, [&] { video->refresh(); },
                                                          [&] { enhancer->refresh(); }, [&] { voice->refresh(); }})
            refresh();

        // Once its model is on disk, the page's starting choice turns from locked to "selected",
        // while other installed models turn to "usable". No tap is needed for either.
        QCOMPARE(cardNamed(video->modelCards(), "Wan 2.1 T2V 1.3B")->stateName(), QStringLiteral("selected"));
        QCOMPARE(cardNamed(video->modelCards(), "Wan 2.1 I2V 14B")->stateName(), QStringLiteral("locked"));
        QCOMPARE(cardNamed(enhancer->modelCards(), "Real-ESRGAN Anime 6B")->stateName(), QStringLiteral("usable"));
        QCOMPARE(cardNamed(enhancer->modelCards(), "Real-ESRGAN x4plus")->stateName(), QStringLiteral("locked"));
        QCOMPARE(cardNamed(voice->modelCards(), "Chatterbox TTS")->stateName(), QStringLiteral("selected"));
        // This model was not installed by its own name. It unlocks through the download it shares
        // with the card checked just above.
        QCOMPARE(cardNamed(voice->modelCards(), "Chatterbox Multilingual V3")->stateName(), QStringLiteral("usable"));
        SidebarModelCard *breeze = cardNamed(voice->modelCards(), "Breeze TTS 2");
        QCOMPARE(breeze->stateName(), QStringLiteral("locked"));
        QVERIFY(!breeze->downloadButton());
        QVERIFY(breeze->findChild<QLabel *>("PanelCloudNote"));
        QCOMPARE(cardNamed(voice->modelCards(), "Chatterbox TTS")->downloadButton()->displayName(),
                 QStringLiteral("Chatterbox (English + Multilingual)"));
        for (const auto &control : controls)
            QVERIFY2(control, "a refresh rebuilt a download control");

        // The cloud-only card unlocks once its weights are on disk.
        installModel("Breeze TTS 2");
        voice->refresh();
        QCOMPARE(breeze->stateName(), QStringLiteral("usable"));
        breeze->tap();
        QCOMPARE(voice->selectedVoiceModel(), QStringLiteral("Breeze TTS 2"));
        // Nothing done in this test may reach a callback: the refreshes do not report, and neither
        // does choosing a voice model.
        QVERIFY(calls.isEmpty());
    }

    // The upscaler's engine copy counts without a folder; an incomplete folder hides it.
    void upscalerFallbackPlaces()
    {
        auto enhancer = enhancerPanel();
        SidebarModelCard *card = cardNamed(enhancer->modelCards(), "Real-ESRGAN x4plus");
        QCOMPARE(card->stateName(), QStringLiteral("locked"));
        // The path lies under the rootModelsDir that init() set. 64 bytes are enough here, so the
        // limit of 1 MiB that applies to model folders does not apply to the engine's own copy.
        QVERIFY(writeSized(home->filePath("root-models/realesrgan/RealESRGAN_x4plus.pth"), 64));
        enhancer->refresh();
        QCOMPARE(card->stateName(), QStringLiteral("selected"));

        // The engine's copy is still in place, yet the card locks again: once the model's own
        // folder exists, that folder decides, and it holds nothing but a partial file.
        QVERIFY(writeSized(QDir(modelFolder("Real-ESRGAN x4plus")).filePath("weights.pth.part"), 3 * kMiB));
        enhancer->refresh();
        QCOMPARE(card->stateName(), QStringLiteral("locked"));
    }

    // The model without a repository id is looked for in a folder named exactly as the
    // model: a file over 1 MiB there (not a partial one) unlocks it; other folders do not.
    void modelWithoutRepositoryId_data()
    {
        // `file` is a path relative to the models directory, with the folder's spelling given
        // literally and not passed through normalizeModelId(). That is what the last two rows
        // vary.
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("state");
        QTest::newRow("its folder, a whole file") << "Lightricks LTX-Video/model.safetensors" << 2 * kMiB << "usable";
        // Exactly 1 MiB counts as small, the same exclusive limit as in lockTable().
        QTest::newRow("its folder, a small file") << "Lightricks LTX-Video/model.safetensors" << kMiB << "locked";
        QTest::newRow("its folder, a partial file")
            << "Lightricks LTX-Video/model.safetensors.part" << 2 * kMiB << "locked";
        QTest::newRow("a folder of another spelling") << "ltx-video/model.safetensors" << 2 * kMiB << "locked";
        QTest::newRow("lower-case name") << "lightricks ltx-video/model.safetensors" << 2 * kMiB << "locked";
    }
    void modelWithoutRepositoryId()
    {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(QString, state);
        auto video = videoPanel();
        // Installs the video page's starting model, so that the refresh leaves a usable selection.
        // That is why an unlocked card under test reads "usable" and not "selected", and why the
        // last check can show that the selection did not move.
        installModel("Wan 2.1 T2V 1.3B");
        QVERIFY(writeSized(QDir(home->modelsDir()).filePath(file), size));
        // Each folder as a finished download leaves it.
        const QString folder = QFileInfo(QDir(home->modelsDir()).filePath(file)).path();
        QVERIFY(writeSized(QDir(folder).filePath(ModelDownloadService::completionStamp), 1));
        video->refresh();
        SidebarModelCard *ltx = cardNamed(video->modelCards(), "Lightricks LTX-Video");
        QCOMPARE(ltx->stateName(), state);
        // The rest concerns a tap on a locked card, so the row that unlocks ends here.
        if (state != QLatin1String("locked"))
            return;
        // With no repository id to offer, the download control is given the model's name as its
        // id, unchanged.
        QCOMPARE(ltx->downloadButton()->modelId(), QStringLiteral("Lightricks LTX-Video"));
        ltx->tap();
        QCOMPARE(toastText(),
                 QStringLiteral("Model \"Lightricks LTX-Video\" is not downloaded. Please download it first or "
                                "connect to Cloud GPU."));
        QVERIFY(calls.isEmpty());
        QCOMPARE(video->selectedVideoModel(), QStringLiteral("Wan 2.1 T2V 1.3B"));
    }

    // A tap on a locked card shows the toast and changes nothing; a usable one reports.
    void modelTap_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("installed");
        // Callbacks expected in full, so an empty list asserts that nothing was reported. It is
        // empty in both voice rows, since the voice page has no callback for models.
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::newRow("image locked") << "image"
                                      << "Z-Image Turbo" << false << QStringList{};
        QTest::newRow("image usable") << "image"
                                      << "Z-Image Turbo" << true << QStringList{"model:Z-Image Turbo"};
        QTest::newRow("video locked") << "video"
                                      << "Wan 2.2 Animate 14B" << false << QStringList{};
        QTest::newRow("video usable") << "video"
                                      << "Wan 2.2 Animate 14B" << true << QStringList{"model:Wan 2.2 Animate 14B"};
        QTest::newRow("enhancer locked") << "enhancer"
                                         << "Real-ESRGAN Anime 6B" << false << QStringList{};
        QTest::newRow("enhancer usable") << "enhancer"
                                         << "Real-ESRGAN Anime 6B" << true << QStringList{"model:Real-ESRGAN Anime 6B"};
        QTest::newRow("voice locked") << "voice"
                                      << "Chatterbox Multilingual V3" << false << QStringList{};
        QTest::newRow("voice usable, reports nothing") << "voice"
                                                       << "Chatterbox Multilingual V3" << true << QStringList{};
    }
    void modelTap()
    {
        QFETCH(QString, panel);
        QFETCH(QString, card);
        QFETCH(bool, installed);
        QFETCH(QStringList, expectedCalls);
        // Files are written before the page is built, so its cards come up unlocked without a
        // refresh. For the voice page the folder is that of the shared download and not one named
        // after the card.
        if (installed)
            installModel(panel == "voice" ? QStringLiteral("chatterbox-tts") : card);
        std::unique_ptr<QWidget> page;
        QList<SidebarModelCard *> cards;
        // Reads the selection of whichever page is built below. The lambdas keep a raw pointer,
        // which stays valid after the move: moving a unique_ptr passes on ownership but leaves the
        // page where it is, and `page` holds it to the end of the test.
        std::function<QString()> selection;
        if (panel == "image") {
            auto p = imagePanel();
            cards = p->modelCards();
            selection = [raw = p.get()] { return raw->selectedImageModel(); };
            page = std::move(p);
        } else if (panel == "video") {
            auto p = videoPanel();
            cards = p->modelCards();
            selection = [raw = p.get()] { return raw->selectedVideoModel(); };
            page = std::move(p);
        } else if (panel == "enhancer") {
            auto p = enhancerPanel();
            cards = p->modelCards();
            selection = [raw = p.get()] { return raw->selectedEnhancerModel(); };
            page = std::move(p);
        } else {
            auto p = voicePanel();
            cards = p->modelCards();
            selection = [raw = p.get()] { return raw->selectedVoiceModel(); };
            page = std::move(p);
        }
        const QString before = selection();
        SidebarModelCard *target = cardNamed(cards, card);
        QVERIFY(target);
        // A real mouse click, so event delivery is tested along with the reaction. It lands in the
        // middle of the card's width, 6 px above its lower edge.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() - 6));
        QCOMPARE(calls, expectedCalls);
        if (installed) {
            QCOMPARE(selection(), card);
            QCOMPARE(target->stateName(), QStringLiteral("selected"));
            // A tap on a usable card must stay silent; cleanup() removes toasts between tests, so
            // one found here would come from this tap.
            QVERIFY(!AppToast::current());
        } else {
            QCOMPARE(selection(), before);
            QCOMPARE(target->stateName(), QStringLiteral("locked"));
            QCOMPARE(toastText(),
                     QStringLiteral("Model \"%1\" is not downloaded. Please download it first or connect to "
                                    "Cloud GPU.")
                         .arg(card));
        }
    }

    // A usable template reports its model first, then itself, and moves both highlights;
    // a locked one shows the toast and reports nothing.
    void templateTap_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("installed");
        QTest::newRow("image, model on disk") << "image" << true;
        QTest::newRow("image, model missing") << "image" << false;
        QTest::newRow("video, model on disk") << "video" << true;
        QTest::newRow("video, model missing") << "video" << false;
    }
    void templateTap()
    {
        QFETCH(QString, panel);
        QFETCH(bool, installed);
        const bool isImage = panel == "image";
        // A template whose model is not the page's starting selection.
        QString id;
        QString model;
        if (isImage) {
            for (const ImageTemplate &t : imageTemplateCatalog()) {
                // Leaves out the page's starting model, since choosing a template of that model
                // could not show that the selection moves. The isEmpty() test makes the first
                // match win, as the loop goes on to the end.
                if (t.modelName != QLatin1String("FLUX.1 Kontext [dev]") && id.isEmpty()) {
                    id = t.id;
                    model = t.modelName;
                }
            }
        } else {
            for (const VideoTemplate &t : videoTemplateCatalog()) {
                if (t.modelName != QLatin1String("Wan 2.1 T2V 1.3B") && id.isEmpty()) {
                    id = t.id;
                    model = t.modelName;
                }
            }
        }
        // Guards the rest of the test: if the catalog offered no template with another model,
        // there would be nothing to click.
        QVERIFY(!id.isEmpty());
        if (installed)
            installModel(model);
        std::unique_ptr<QWidget> page;
        SidebarTemplateCard *card = nullptr;
        SidebarModelCard *modelCard = nullptr;
        std::function<QString()> selectedModel;
        if (isImage) {
            auto p = imagePanel();
            card = templateCard(p->templateCards(), id);
            modelCard = cardNamed(p->modelCards(), model);
            selectedModel = [raw = p.get()] { return raw->selectedImageModel(); };
            page = std::move(p);
        } else {
            auto p = videoPanel();
            card = templateCard(p->templateCards(), id);
            modelCard = cardNamed(p->modelCards(), model);
            selectedModel = [raw = p.get()] { return raw->selectedVideoModel(); };
            page = std::move(p);
        }
        QVERIFY(card);
        // The label before the click depends on whether the model is on disk. The locked wording
        // is spelled out further down, where the click must have left it as it was.
        QCOMPARE(card->buttonText(), SidebarTemplateCard::buttonLabel(false, installed, model));
        const QString before = selectedModel();
        card->button()->click();
        if (installed) {
            // The order matters to whoever receives these calls: the model is already switched
            // when the template arrives.
            QCOMPARE(calls, (QStringList{"model:" + model, "template:" + id}));
            QCOMPARE(selectedModel(), model);
            QVERIFY(card->isSelected());
            QCOMPARE(card->buttonText(), QStringLiteral("Selected (Ready to Generate)"));
            // A template may name a model for which the lookup found no card, so this check runs
            // only when there is one.
            if (modelCard)
                QCOMPARE(modelCard->stateName(), QStringLiteral("selected"));
        } else {
            QVERIFY(calls.isEmpty());
            QCOMPARE(selectedModel(), before);
            QVERIFY(!card->isSelected());
            QCOMPARE(card->buttonText(), QStringLiteral("Locked (%1 Not Downloaded)").arg(model));
            QCOMPARE(toastText(), QStringLiteral("Template requires \"%1\" which is not downloaded. Please download it "
                                                 "first or connect to Cloud GPU.")
                                      .arg(model));
        }
    }

    // Each chip shows the templates of exactly its category.
    void chipCounts_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("count");
        // Image templates have one card for each named category and nine under "All", so a new
        // image template or category changes these numbers.
        for (const QString &label : imageTemplateCategories())
            QTest::addRow("image %s", qPrintable(label)) << "image" << label << (label == "All" ? 9 : 1);
        // The six named chips add up to 1 + 1 + 0 + 1 + 2 + 1 = 6 of the nine cards, so three
        // cards belong to none of them and appear under "All" alone. The chip with 0 shows that an
        // empty list is a valid result.
        const QList<QPair<QString, int>> video{{"All", 9},
                                               {"Cinematic Drone", 1},
                                               {"Commercial 360", 1},
                                               {"Anime & Action", 0},
                                               {"Fashion & Character", 1},
                                               {"Nature & Wildlife", 2},
                                               {"Visual FX / Macro", 1}};
        for (const auto &[label, count] : video)
            QTest::addRow("video %s", qPrintable(label)) << "video" << label << count;
    }
    void chipCounts()
    {
        QFETCH(QString, panel);
        QFETCH(QString, chip);
        QFETCH(int, count);
        std::unique_ptr<QWidget> page;
        CategoryChipRow *row = nullptr;
        // A function and not a stored list, because the set of shown cards changes with each click
        // and has to be read anew.
        std::function<QList<SidebarTemplateCard *>()> shown;
        if (panel == "image") {
            auto p = imagePanel();
            row = p->categoryChips();
            shown = [raw = p.get()] { return raw->shownTemplateCards(); };
            page = std::move(p);
        } else {
            auto p = videoPanel();
            row = p->categoryChips();
            // The row must offer as many chips as the sidebar's own list of video categories has
            // entries.
            QCOMPARE(row->chips().size(), VideoModePanel::sidebarVideoCategories().size());
            shown = [raw = p.get()] { return raw->shownTemplateCards(); };
            page = std::move(p);
        }
        QCOMPARE(row->selected(), QStringLiteral("All"));
        QPushButton *button = chipLabelled(row, chip);
        QVERIFY(button);
        button->click();
        QCOMPARE(row->selected(), chip);
        QCOMPARE(shown().size(), count);
        for (SidebarTemplateCard *card : shown())
            QVERIFY(chip == "All" || card->category() == chip);
        // Choosing the selected chip again keeps it selected and the list as it is.
        button->click();
        QCOMPARE(row->selected(), chip);
        QCOMPARE(shown().size(), count);
        // Selection is exclusive: the dynamic property "selected" may be set on a single chip, so
        // the chip chosen before must have given it up.
        int selectedChips = 0;
        for (QPushButton *c : row->chips())
            selectedChips += c->property("selected").toBool() ? 1 : 0;
        QCOMPARE(selectedChips, 1);
    }

    // The previews of the cards a chip hides stop; those shown keep running.
    void hiddenPreviewsPause()
    {
        auto video = videoPanel();
        // Previews do not have to run as soon as the page is shown, hence the wait. The starting
        // state has to be a running preview, or the pause checked below would prove nothing.
        QTRY_VERIFY(video->templateCards().first()->preview()->isAnimating());
        chipLabelled(video->categoryChips(), "Nature & Wildlife")->click();
        for (SidebarTemplateCard *card : video->templateCards()) {
            const bool shown = card->category() == QLatin1String("Nature & Wildlife");
            QTRY_COMPARE(card->preview()->isAnimating(), shown);
        }
        // No waiting this time: hiding the page has to stop its previews before hide() returns.
        video->hide();
        for (SidebarTemplateCard *card : video->templateCards())
            QVERIFY(!card->preview()->isAnimating());
    }

    void newProjectButtons()
    {
        auto image = imagePanel();
        auto video = videoPanel();
        auto enhancer = enhancerPanel();
        auto voice = voicePanel();
        // The four pages write to the same list, so the order of clicks here is the order expected
        // below, and a button wired to another page's callback would show.
        image->newProjectButton()->click();
        video->newProjectButton()->click();
        enhancer->newProjectButton()->click();
        voice->newProjectButton()->click();
        QCOMPARE(calls, (QStringList{"newImage", "newVideo", "newEnhance", "newVoice"}));
        QCOMPARE(image->newProjectButton()->text(), QStringLiteral("New Image Project"));
        QCOMPARE(video->newProjectButton()->text(), QStringLiteral("New Video Project"));
        QCOMPARE(enhancer->newProjectButton()->text(), QStringLiteral("New Enhancement"));
        QCOMPARE(voice->newProjectButton()->text(), QStringLiteral("New Voice Project"));
    }

    // Factor chips and the switch stay in the panel: no callback.
    void enhancerFactorAndSwitch()
    {
        auto enhancer = enhancerPanel();
        // Starting values of a new page: factor 4 and face restoration on. Chip 0 stands for 4 and
        // chip 1 for 2, as the checks below use them.
        QCOMPARE(enhancer->upscaleFactor(), 4);
        QVERIFY(enhancer->faceRestoration());
        QCOMPARE(enhancer->scaleChips().size(), 2);
        ScaleChip *two = enhancer->scaleChips().at(1);
        QCOMPARE(two->text(), QStringLiteral("2× Fast HD"));
        QTest::mouseClick(two, Qt::LeftButton);
        QCOMPARE(enhancer->upscaleFactor(), 2);
        QVERIFY(two->isSelected());
        QVERIFY(!enhancer->scaleChips().at(0)->isSelected());
        // A second click on the chosen chip must not switch it off, so there is a factor in force
        // after it.
        QTest::mouseClick(two, Qt::LeftButton);
        QCOMPARE(enhancer->upscaleFactor(), 2);
        enhancer->faceRestorationSwitch()->click();
        QVERIFY(!enhancer->faceRestoration());
        QVERIFY(calls.isEmpty());
    }

    // 0 to 24 in one-second steps, the full bar at 24, idle one tick later.
    void voiceTickSequence()
    {
        auto voice = voicePanel();
        auto options = voice->options();
        // One millisecond per tick runs the 24-second sample in a fraction of a second. The
        // seconds count ticks and not real time, so the sequence is the same at any speed.
        options.previewTickMs = 1;
        voice->setOptions(options);
        struct Frame
        {
            int seconds;
            QString status;
            QString clock;
            int bar;
        };
        QList<Frame> frames;
        // The values are copied while the signal is being handled. Read after the run they would
        // show the idle state and the steps in between would be lost.
        connect(voice.get(), &VoiceModePanel::previewChanged, this, [&] {
            frames.append({voice->previewSeconds(), voice->previewStatusText("marcus"),
                           voice->previewClockText("marcus"), voice->previewBarValue("marcus")});
        });
        QTest::mouseClick(voice->playButton("marcus"), Qt::LeftButton);
        // Playing a persona's sample does not choose that persona: the starting one stays
        // selected.
        QCOMPARE(voice->selectedVoicePreset(), QStringLiteral("aurora"));
        QTRY_VERIFY(!voice->isPreviewRunning());
        // 25 frames for the seconds 0 to 24, plus one for the return to idle, make 26. The count
        // also shows that a change is signalled once per tick.
        QCOMPARE(frames.size(), 26);
        for (int s = 0; s <= 24; ++s) {
            QCOMPARE(frames[s].seconds, s);
            QCOMPARE(frames[s].status, QStringLiteral("Playing Sample (%1s / 24s)").arg(s));
            // The seconds are padded with zeros to two digits, so 5 gives "0:05 / 0:24".
            QCOMPARE(frames[s].clock, QStringLiteral("0:%1 / 0:24").arg(s, 2, 10, QLatin1Char('0')));
            QCOMPARE(frames[s].bar, s);
        }
        QCOMPARE(frames[5].clock, QStringLiteral("0:05 / 0:24"));
        QCOMPARE(frames.last().status, QStringLiteral("24s Audio Sample"));
        QCOMPARE(frames.last().clock, QStringLiteral("0:00 / 0:24"));
        QCOMPARE(frames.last().bar, 0);
        QVERIFY(!voice->previewingPresetId().has_value());
    }

    // One preview at a time; play on the playing persona stops it.
    void voicePreviewToggle()
    {
        auto voice = voicePanel();
        auto options = voice->options();
        // 3,600,000 ms is one hour, so no tick falls within the test and the seconds stay at 0
        // while the buttons are tried.
        options.previewTickMs = 3600 * 1000;
        voice->setOptions(options);
        voice->playButton("aurora")->click();
        QCOMPARE(voice->previewingPresetId(), std::optional<QString>("aurora"));
        // Starting another persona takes over directly, with no stop in between: the former falls
        // back to its idle text and the new one begins at 0.
        voice->playButton("elena")->click();
        QCOMPARE(voice->previewingPresetId(), std::optional<QString>("elena"));
        QCOMPARE(voice->previewSeconds(), 0);
        QCOMPARE(voice->previewStatusText("aurora"), QStringLiteral("24s Audio Sample"));
        QCOMPARE(voice->previewStatusText("elena"), QStringLiteral("Playing Sample (0s / 24s)"));
        voice->playButton("elena")->click();
        QVERIFY(!voice->previewingPresetId().has_value());
        QVERIFY(!voice->isPreviewRunning());
        QCOMPARE(voice->previewClockText("elena"), QStringLiteral("0:00 / 0:24"));
        // A tap on the card outside the play button selects the persona.
        QWidget *card = voice->presetCard("zephyr");
        // The click lands 4 px from the right and top edges of the card, away from the play
        // button, so it selects and does not start a preview.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 4, 4));
        QCOMPARE(voice->selectedVoicePreset(), QStringLiteral("zephyr"));
        QVERIFY(!voice->previewingPresetId().has_value());
    }

    void voiceSliders()
    {
        auto voice = voicePanel();
        QCOMPARE(voice->sliderValueText(0), QStringLiteral("50%"));
        QCOMPARE(voice->sliderValueText(1), QStringLiteral("1.0x"));
        QCOMPARE(voice->sliderValueText(2), QStringLiteral("70%"));
        QStringList speeds;
        // Goes through each position of the slider. The expected list has 16 entries a tenth
        // apart, from 0.5x to 2.0x, so it fixes the range, the step and the one-decimal format
        // together.
        for (int v = voice->speedSlider()->minimum(); v <= voice->speedSlider()->maximum(); ++v) {
            voice->speedSlider()->setValue(v);
            speeds << voice->sliderValueText(1);
        }
        QCOMPARE(speeds, (QStringList{"0.5x", "0.6x", "0.7x", "0.8x", "0.9x", "1.0x", "1.1x", "1.2x", "1.3x", "1.4x",
                                      "1.5x", "1.6x", "1.7x", "1.8x", "1.9x", "2.0x"}));
        // The slider counts in thousandths: 570 becomes 57% on the label and 0.57 in the value
        // handed on.
        voice->exaggerationSlider()->setValue(570);
        QCOMPARE(voice->sliderValueText(0), QStringLiteral("57%"));
        QCOMPARE(voice->voiceExaggeration(), 0.57);
        // The lower end is 0.1 and not zero, and the label and the value must agree on it.
        voice->cfgSlider()->setValue(voice->cfgSlider()->minimum());
        QCOMPARE(voice->sliderValueText(2), QStringLiteral("10%"));
        QCOMPARE(voice->voiceCfgWeight(), 0.1);
    }

    void labelFromFileName_data()
    {
        // The rule behind the rows: the last dot and what follows are cut when at least one
        // character stands on each side of that dot. "take.two.mp3" becomes "take.two", while
        // "draft." has nothing after the dot and ".wav" nothing before it, so both stay whole.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("one ending") << "narrator.wav"
                                    << "narrator";
        QTest::newRow("two dots lose only the last") << "take.two.mp3"
                                                     << "take.two";
        QTest::newRow("no ending") << "studio-voice"
                                   << "studio-voice";
        QTest::newRow("digits in the ending") << "clip.m4a"
                                              << "clip";
        QTest::newRow("upper-case ending") << "LOUD.FLAC"
                                           << "LOUD";
        QTest::newRow("a dot with nothing after it") << "draft."
                                                     << "draft.";
        QTest::newRow("only an ending keeps the name") << ".wav"
                                                       << ".wav";
    }
    void labelFromFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(VoiceModePanel::labelFromFileName(name), label);
    }

    // Picking a reference recording: read whole up to the 50 MB cap, the label rule, the
    // notices, cancelling, several files.
    void clonePick_data()
    {
        QTest::addColumn<QList<qint64>>("sizes"); // one file per size; none: cancelled
        QTest::addColumn<QString>("typedLabel");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("notice");
        // The label comes from the file name with its last ending cut, and the notice gives the
        // size in units of 1024 bytes with one decimal: 2048 / 1024 = 2.0 KB.
        QTest::newRow("small clip") << QList<qint64>{2048} << "" << true << "clip0.take"
                                    << "Audio loaded for cloning: clip0.take.wav (2.0 KB)";
        QTest::newRow("typed label stays") << QList<qint64>{1536} << "My Narrator" << true << "My Narrator"
                                           << "Audio loaded for cloning: clip0.take.wav (1.5 KB)";
        QTest::newRow("several files: the first") << QList<qint64>{1024, 4096} << "" << true << "clip0.take"
                                                  << "Audio loaded for cloning: clip0.take.wav (1.0 KB)";
        // The cap is inclusive: 51200.0 KB is 50 * 1024 KB, or 52,428,800 bytes, and still loads.
        // The next row is one byte larger and fails.
        QTest::newRow("exactly the cap") << QList<qint64>{FilePicker::audioCap} << "" << true << "clip0.take"
                                         << "Audio loaded for cloning: clip0.take.wav (51200.0 KB)";
        QTest::newRow("one byte over the cap") << QList<qint64>{FilePicker::audioCap + 1} << "" << false << ""
                                               << "Failed to load audio: clip0.take.wav is larger than 50 MB.";
        QTest::newRow("cancelled") << QList<qint64>{} << "" << false << ""
                                   << "";
    }
    void clonePick()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, typedLabel);
        QFETCH(bool, loaded);
        QFETCH(QString, label);
        QFETCH(QString, notice);
        // Left null when the row has no sizes, which is how the fake picker says that the user
        // cancelled.
        QVariant answer;
        if (!sizes.isEmpty()) {
            QVariantList files;
            for (int i = 0; i < sizes.size(); ++i) {
                const QString path = home->filePath(QStringLiteral("picks/clip%1.take.wav").arg(i));
                QVERIFY(writeSized(path, sizes[i]));
                files.append(pickedFile(path));
            }
            answer = files;
        }
        int picks = 0;
        installPicker(answer, &picks);
        auto voice = voicePanel();
        // The label is set before the pick, because what the field holds when the recording
        // arrives decides whether the file's name goes into it.
        voice->voiceLabelField()->setText(typedLabel);
        voice->selectAudioButton()->click();
        // Waits until the picker has been asked. In the cancelled row this is the one event to
        // wait for, as neither a notice nor a recording follows.
        QTRY_COMPARE(picks, 1);
        if (!notice.isEmpty())
            QTRY_COMPARE(BottomNotice::currentText(voice.get()), notice);
        else
            QTest::qWait(20); // deliberate: no notice comes
        QCOMPARE(voice->cloneAudioBytes().has_value(), loaded);
        QCOMPARE(voice->cloneBox()->property("loaded").toBool(), loaded);
        if (loaded) {
            // The byte count equals the file on disk, so the recording was read whole. With
            // several files picked, the first one's size is expected.
            QCOMPARE(voice->cloneAudioBytes()->size(), sizes.first());
            QCOMPARE(voice->cloneAudioName(), std::optional<QString>("clip0.take.wav"));
            QCOMPARE(voice->cloneNameText(), QStringLiteral("clip0.take.wav"));
            QCOMPARE(voice->cloneSizeText(), VoiceModePanel::kilobytes(sizes.first()) + " · Ready for inference");
            QCOMPARE(voice->voiceLabelField()->text(), label);
        } else {
            // Cancelled and refused picks leave the same state: no recording, no name and the
            // label untouched.
            QVERIFY(!voice->cloneAudioName().has_value());
            QCOMPARE(voice->voiceLabelField()->text(), typedLabel);
        }
        if (notice.isEmpty())
            QVERIFY(BottomNotice::currentText(voice.get()).isEmpty());
    }

    // A file name is the user's: the clone box shows it as written, markup and all.
    void cloneNameShownAsWritten()
    {
        // The tags are left open on purpose: a closing tag contains a slash, which would split the
        // name into folders.
        const QString name = QStringLiteral("<table border=1><tr><td>take<b>x<br>.wav");
        const QString path = home->filePath(QStringLiteral("picks/") + name);
        QVERIFY(writeSized(path, 2048));
        installPicker(QVariantList{pickedFile(path)});
        auto voice = voicePanel();
        voice->selectAudioButton()->click();
        QTRY_VERIFY(voice->cloneAudioBytes().has_value());
        QCOMPARE(voice->cloneNameText(), name);
        // The tool tip is compared as the reader sees it, through shownText(), because Qt
        // interprets tool tip text that looks like markup.
        QCOMPARE(shownText(voice->cloneNameToolTip()), name);
    }

    // A failed pick keeps the recording before it; removing it keeps the label.
    void cloneFailureKeepsAndRemoveKeepsLabel()
    {
        const QString good = home->filePath("picks/good.wav");
        const QString big = home->filePath("picks/big.wav");
        QVERIFY(writeSized(good, 3072));
        QVERIFY(writeSized(big, FilePicker::audioCap + 10));
        installPicker(QVariantList{pickedFile(good)});
        // The good recording has to be in place before the second answer is installed, otherwise
        // there would be nothing to keep.
        auto voice = voicePanel();
        voice->selectAudioButton()->click();
        QTRY_VERIFY(voice->cloneAudioBytes().has_value());
        QCOMPARE(voice->voiceLabelField()->text(), QStringLiteral("good"));

        installPicker(QVariantList{pickedFile(big)});
        // The second pick is started on the panel itself and not through the select button, which
        // is checked to be back in view after the removal below. startDetached() lets the task run
        // without the test awaiting it.
        startDetached(voice->_pickAudioForCloning(), "TestModePanels", "Picking a voice clip");
        QTRY_COMPARE(BottomNotice::currentText(voice.get()),
                     QStringLiteral("Failed to load audio: big.wav is larger than 50 MB."));
        QCOMPARE(voice->cloneAudioName(), std::optional<QString>("good.wav"));
        QCOMPARE(voice->cloneAudioBytes()->size(), 3072);

        // Removal clears the bytes and the name together. The label stays even though it came from
        // the file name, since the panel does not take it back.
        voice->removeAudioButton()->click();
        QVERIFY(!voice->cloneAudioBytes().has_value());
        QVERIFY(!voice->cloneAudioName().has_value());
        QCOMPARE(voice->voiceLabelField()->text(), QStringLiteral("good"));
        QVERIFY(!voice->selectAudioButton()->isHidden());
    }

    // The panel goes away while the picker is open: the late answer touches nothing.
    void pickAnswerAfterPanelIsGone()
    {
        const QString path = home->filePath("picks/late.wav");
        QVERIFY(writeSized(path, 512));
        bool answered = false;
        // The body suspends, and a coroutine lambda reads its captures from the lambda object, so
        // that object and `answered` must still exist when the timer fires. Waiting for `answered`
        // below keeps the test from returning before that.
        MethodChannel::setHandler(PlatformChannels::filePicker,
                                  [path, &answered](QString, QVariantMap) -> QCoro::Task<ChannelReply> {
                                      // The user takes a while in the file panel.
                                      QTimer release;
                                      release.setSingleShot(true);
                                      release.start(30);
                                      // Suspends until the timer fires after 30 ms, which leaves
                                      // time to destroy the panel while the pick is pending.
                                      co_await release;
                                      answered = true;
                                      co_return ChannelReply::success(QVariantList{pickedFile(path)});
                                  });
        auto voice = voicePanel();
        voice->selectAudioButton()->click();
        // The click has returned with the pick still unanswered, so the panel is destroyed in the
        // middle of its own coroutine.
        voice.reset();
        QTRY_VERIFY(answered);
        QTest::qWait(20); // deliberate: the answer reaches no gone panel
        // The notice is looked for on the host window, as the panel that would have shown it no
        // longer exists.
        QVERIFY(BottomNotice::currentText(window.get()).isEmpty());
    }

    // With every model on disk (the widest download control) each page fits the side
    // panel's 318 px without a horizontal overflow.
    void pagesFitThePanel()
    {
        for (const char *name : {"Qwen-Image 2.1", "FLUX.1 Kontext [dev]", "Z-Image Turbo", "SDXL Base 1.0",
                                 "FASHN VTON 1.5", "Wan 2.1 T2V 1.3B", "Wan 2.1 I2V 14B", "Wan 2.2 Animate 14B",
                                 "MiniMax-H3 Video+Audio", "chatterbox-tts", "Breeze TTS 2"})
            installModel(name);
        auto image = imagePanel();
        auto video = videoPanel();
        auto enhancer = enhancerPanel();
        auto voice = voicePanel();
        for (QWidget *page : std::initializer_list<QWidget *>{image.get(), video.get(), enhancer.get(), voice.get()}) {
            auto *content = page->findChild<QWidget *>("PanelContent");
            QVERIFY(content);
            // 318 - 16 leaves 302 px for the content. minimumSizeHint() is the least width its
            // layout can do with, so anything larger would overflow. The check is retried because
            // layouts settle through the event loop.
            QTRY_VERIFY2(content->minimumSizeHint().width() <= 318 - 16,
                         qPrintable(page->objectName() + " needs " + QString::number(content->minimumSizeHint().width())
                                    + " px"));
        }
    }

    // Every control one can press or type into has a name and takes the keyboard.
    // A chip that grows after the row was placed (a restyle gives it a larger font) is
    // placed again at its new size, wrapping as a row built with it would.
    void tagsArePlacedAgainWhenAChipChangesSize()
    {
        QWidget host;
        auto *tags = new TagFlow({QStringLiteral("#Typography"), QStringLiteral("#2K"), QStringLiteral("#Neon")},
                                 &host);
        // The flow gets a fixed width of 170 px, so a chip that grows has to push its neighbours
        // along or onto another line.
        tags->setGeometry(0, 0, 170, 80);
        host.resize(200, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QList<QLabel *> chips = tags->findChildren<QLabel *>();
        QCOMPARE(chips.size(), 3);
        QFont larger = chips[0]->font();
        // pixelSize() is -1 for a font that was set in points, so doubling it would be
        // meaningless; 24 px serves as the larger size then.
        larger.setPixelSize(larger.pixelSize() > 0 ? larger.pixelSize() * 2 : 24);
        chips[0]->setFont(larger);
        // A chip takes the width it asks for, up to the width of the flow: one that wants 200 px
        // would get 170. The wait is for the new placement, which need not happen inside
        // setFont().
        QTRY_COMPARE(chips[0]->width(), std::min(chips[0]->sizeHint().width(), tags->width()));
        // Those after the grown chip moved on with it, none overlapping it.
        QVERIFY(!chips[1]->geometry().intersects(chips[0]->geometry()));
        // The second chip either starts on a lower line or stands to the right of the first. The
        // check allows both, since which one happens depends on the font's metrics.
        QVERIFY(chips[1]->y() > chips[0]->y() || chips[1]->x() >= chips[0]->geometry().right());
    }

    void controlsHaveNames()
    {
        auto image = imagePanel();
        auto video = videoPanel();
        auto enhancer = enhancerPanel();
        auto voice = voicePanel();
        for (QWidget *page : std::initializer_list<QWidget *>{image.get(), video.get(), enhancer.get(), voice.get()}) {
            // Buttons, text fields, sliders and model cards are collected by type, so a new
            // control of one of these types is covered without a change here.
            QList<QWidget *> controls;
            for (auto *button : page->findChildren<QAbstractButton *>())
                controls.append(button);
            for (auto *field : page->findChildren<QLineEdit *>())
                controls.append(field);
            for (auto *slider : page->findChildren<QSlider *>())
                controls.append(slider);
            for (auto *card : page->findChildren<SidebarModelCard *>())
                controls.append(card);
            QVERIFY(!controls.isEmpty());
            for (QWidget *control : controls) {
                // The download control is its own view and answers for its own buttons.
                bool inDownloadControl = false;
                // Climbs the parent chain to the top and notes a download control on the way. The
                // control itself may be several levels up, so looking at the direct parent would
                // not do.
                for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
                    inDownloadControl = inDownloadControl || qobject_cast<ModelDownloadButton *>(w);
                if (inDownloadControl)
                    continue;
                const auto *button = qobject_cast<QAbstractButton *>(control);
                // Buttons without an accessible name fall back to their text, as a caption names a
                // button well enough. Other controls need an accessible name or, by the next
                // check, a tool tip.
                const QString name = control->accessibleName().isEmpty() && button ? button->text()
                                                                                   : control->accessibleName();
                QVERIFY2(!name.isEmpty() || !control->toolTip().isEmpty(),
                         qPrintable(page->objectName() + ": " + control->metaObject()->className() + " "
                                    + control->objectName() + " in "
                                    + control->parentWidget()->metaObject()->className()));
                // focusPolicy() is a set of bits. Testing for TabFocus accepts StrongFocus and
                // WheelFocus too, since both contain it, and rejects controls that take focus by
                // click alone.
                QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(name));
            }
        }
    }

    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        // Saves pictures for viewing and is skipped in ordinary runs. The folder should exist
        // beforehand, as saving a pixmap does not create one.
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        installModel("FLUX.1 Kontext [dev]");
        installModel("Wan 2.1 T2V 1.3B");
        installModel("Real-ESRGAN Anime 6B");
        installModel("Chatterbox TTS");
        const QString clip = home->filePath("picks/reference_take.wav");
        QVERIFY(writeSized(clip, 48000));
        installPicker(QVariantList{pickedFile(clip)});
        // The pages are built anew for each theme, after it has been applied, and go at the end of
        // the pass.
        for (const bool dark : {true, false}) {
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            auto image = imagePanel();
            auto video = videoPanel();
            auto enhancer = enhancerPanel();
            auto voice = voicePanel();
            image->refresh();
            video->refresh();
            enhancer->refresh();
            voice->refresh();
            templateCard(image->templateCards(), imageTemplateCatalog().first().id)->button()->click();
            voice->playButton("marcus")->click();
            voice->selectAudioButton()->click();
            // The recording arrives asynchronously. Without this wait the voice picture could show
            // the empty clone box.
            QTRY_VERIFY(voice->cloneAudioBytes().has_value());
            const QList<QPair<QString, QWidget *>> pages{
                {"image", image.get()}, {"video", video.get()}, {"enhancer", enhancer.get()}, {"voice", voice.get()}};
            for (const auto &[name, page] : pages) {
                auto *content = page->findChild<QWidget *>("PanelContent");
                QVERIFY(content);
                // Makes the page as tall as its content plus 20 px, so that the whole of it is
                // laid out and not just the part a scrolling view would show.
                page->resize(318, content->sizeHint().height() + 20);
                QTest::qWait(30);
                // On the side panel's own surface, as the shell shows it.
                QPixmap picture(content->size());
                picture.fill(themeColor(ColorRole::surface));
                // DrawChildren without DrawWindowBackground leaves out the content's own
                // background, so the surface colour filled in above stays visible behind the
                // widgets.
                content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
                picture.save(folder + QStringLiteral("/panel_%1_%2.png").arg(name, dark ? "dark" : "light"));
            }
        }
        // The second pass ends in the light theme, so the dark baseline from initTestCase() is set
        // again.
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Provides main() with an application object and runs the private slots found through the
// meta-object. Because the class is declared in a .cpp file, its moc output has to be included
// after it, as the next line does; otherwise the Q_OBJECT parts would have no definition.
QTEST_MAIN(TestModePanels)
#include "tst_mode_panels.moc"
