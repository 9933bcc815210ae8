// The cloud library end to end: a picture made in cloud execution is saved to the
// cloud library from its bubble and published (the stand-in approves it), then the
// library tab shows it as Public, where it is unpublished and deleted.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "fixtures/studio_driver.h"
#include "screens/library/library_card.h"
#include "screens/library/my_library_screen.h"
#include "widgets/feed/bubble_action_row.h"

// Takes one cloud picture through its whole life in a single running studio. The slots share the
// studio member and run in the order they are declared, each building on what the one before left:
// the set-up rents an instance and waits for cloud mode, the middle slot makes and publishes the
// picture, and the last one needs that published entry. The prompt text is the key throughout: it
// finds the bubble in the feed and the card in the library.
class TestStudioLibrary : public QObject
{
    Q_OBJECT

    StudioDriver studio;
    const QString prompt = QStringLiteral("a glass greenhouse in the rain");

    // The library card of the picture, once listed.
    LibraryCard *card() const
    {
        MyLibraryScreen *library = studio.homeScreen() ? studio.homeScreen()->libraryScreen() : nullptr;
        if (!library)
            return nullptr;
        // The search runs afresh on each call, so callers can poll it while the list is rebuilt
        // and hold no stale card. Hidden cards are passed over, since findChildren returns those
        // too.
        for (LibraryCard *candidate : library->findChildren<LibraryCard *>()) {
            if (candidate->isVisible() && candidate->generation().prompt == prompt)
                return candidate;
        }
        return nullptr;
    }

    // A missing card or badge gives an empty text instead of a crash, so a wait for "Public" just
    // keeps polling until the card appears.
    QString badgeOf(LibraryCard *libraryCard) const
    {
        auto *badge = libraryCard ? libraryCard->findChild<QLabel *>(QStringLiteral("stateBadge")) : nullptr;
        return badge ? badge->text() : QString();
    }

private slots:
    void initTestCase()
    {
        studio.standins.extraArguments = {QStringLiteral("--provisioning-step-ms"), QStringLiteral("40")};
        QVERIFY(studio.startSignedIn());
        QVERIFY(studio.rent());
        QVERIFY(studio.openStudioWhenReady());
        QVERIFY(studio.waitFor([&] { return studio.controller()->executionMode() == StudioExecutionMode::cloud; }));
    }

    void savesAndPublishesFromTheBubble()
    {
        QVERIFY(studio.chooseTab(QStringLiteral("image")));
        // The composer knows the instance's models.
        QVERIFY(studio.waitFor(
            [&] { return studio.composer() && !studio.composer()->state()->availableModels().isEmpty(); }));
        QVERIFY(studio.chooseInComposer(QStringLiteral("Image Mode")));
        QCOMPARE(studio.composer()->state()->selectedModel(), QStringLiteral("SDXL Base 1.0"));
        QVERIFY(studio.submitPrompt(prompt));
        QVERIFY(studio.waitForOutput(prompt, GenerationBubble::Output::picture));
        GenerationBubble *bubble = studio.bubbleFor(prompt);
        QVERIFY(bubble->item()->isCloud);

        ActionChip *save = nullptr;
        // The chip is looked up again on every poll and assigned inside the condition, so the wait
        // covers both its creation and its becoming visible. The pointer it leaves behind is used
        // below.
        QVERIFY(studio.waitFor(
            [&] { return (save = bubble->findChild<ActionChip *>(QStringLiteral("saveChip"))) && save->isVisible(); }));
        // A cloud result that completes on screen is saved silently, once, without a press.
        QVERIFY(studio.waitFor([&] { return bubble->item()->cloudId.has_value(); }));
        QVERIFY(studio.waitFor([&] { return save->chipText() == QStringLiteral("Saved ✓"); }));

        auto *publish = bubble->findChild<ActionChip *>(QStringLiteral("publishChip"));
        QVERIFY(publish);
        QCOMPARE(publish->chipText(), QStringLiteral("Publish to Gallery"));
        QVERIFY(studio.click(publish));
        // The verdict: approved; "Done" closes the dialog.
        QVERIFY(studio.press(QStringLiteral("done")));
        QVERIFY(studio.waitFor([&] { return bubble->item()->isPublic; }));
        QVERIFY(studio.waitFor([&] { return publish->chipText() == QStringLiteral("Published 🎉 View on Web"); }));
    }

    void libraryShowsItPublicThenUnpublishesAndDeletes()
    {
        QVERIFY(studio.chooseTab(QStringLiteral("library")));
        QVERIFY(studio.waitFor([&] { return card() != nullptr; }));
        QVERIFY(studio.waitFor([&] { return badgeOf(card()) == QLatin1String("Public"); }));

        QVERIFY(studio.click(card()->findChild<QAbstractButton *>(QStringLiteral("unpublish"))));
        QVERIFY(studio.press(QStringLiteral("confirm")));
        // The card must still be there: without the first check a vanished card would give an
        // empty badge, which also differs from "Public", and the wait would end too early.
        QVERIFY(studio.waitFor([&] { return card() && badgeOf(card()) != QLatin1String("Public"); }));

        QVERIFY(studio.click(card()->findChild<QAbstractButton *>(QStringLiteral("delete"))));
        QVERIFY(studio.press(QStringLiteral("confirm")));
        QVERIFY(studio.waitFor([&] { return card() == nullptr; }));
    }
};

int main(int argc, char *argv[])
{
    // The application comes before the test object, whose studio member holds widgets, and is
    // destroyed after it.
    QApplication application(argc, argv);
    TestStudioLibrary test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_studio_library.moc"
