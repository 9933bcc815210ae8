// The side panel end to end: a project chosen in the history opens its own feed, the
// image page's template loads into the composer, and "Sign Out" in the account menu
// returns to the sign-in screen.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include "fixtures/studio_driver.h"
#include "services/downloads/model_download_service.h"
#include "models/image_template_catalog.h"
#include "screens/home/template_notice.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/sidebar_project_tile.h"
#include "widgets/sidebar/sidebar_template_card.h"

// Checks that the side panel steers the rest of the studio: history tiles switch the feed, a
// template card fills the composer and the account menu ends the session. The slots share one
// studio and run in declaration order, with signing out last because it takes the workspace away.
// The set-up prepares the model folder before the studio starts. The helpers read the state afresh
// on each call, so they can be polled with waitFor while the widgets change.
class TestStudioSidebar : public QObject
{
    Q_OBJECT

    StudioDriver studio;

    // Generates a picture in the open project; its project, once named after the prompt.
    std::optional<ProjectItem> generate(const QString &prompt)
    {
        // A refused submission skips the wait for output. Either failure logs the bubble's state
        // and the composer's mode, with -1 as the output when there is no bubble, and gives no
        // project.
        if (!studio.submitPrompt(prompt) || !studio.waitForOutput(prompt, GenerationBubble::Output::picture)) {
            GenerationBubble *bubble = studio.bubbleFor(prompt);
            qWarning("no picture for \"%s\": bubble %d, output %d, mode %s", qPrintable(prompt), bubble != nullptr,
                     bubble ? int(bubble->outputKind()) : -1, qPrintable(studio.composer()->state()->selectedMode()));
            return std::nullopt;
        }
        HomeController *controller = studio.controller();
        // The title is awaited because tileOf finds a tile by it: a project returned before it was
        // renamed would carry a title that no tile shows later.
        if (!studio.waitFor([&] {
                return controller->currentProject()
                       && controller->currentProject()->title == HomeController::_deriveTitle(prompt);
            }))
            return std::nullopt;
        return controller->currentProject();
    }

    SidebarProjectTile *tileOf(const ProjectItem &project) const
    {
        for (SidebarProjectTile *tile : studio.homeScreen()->sidebar()->findChildren<SidebarProjectTile *>()) {
            // Tiles are told apart by title alone, so the projects of a test need prompts that
            // lead to different titles.
            if (tile->accessibleName() == project.title && tile->isVisible())
                return tile;
        }
        return nullptr;
    }

    // The prompts of the bubbles the feed holds.
    QStringList feedPrompts() const
    {
        QStringList prompts;
        HomeController *controller = studio.controller();
        // The feed gives only ids, in display order. Each is resolved through the controller, and
        // an id without a generation is left out.
        for (const QString &id : studio.homeScreen()->feed()->order()) {
            if (const auto item = controller->generation(id))
                prompts.append(item->prompt);
        }
        return prompts;
    }

private slots:
    void initTestCase()
    {
        // SDXL as a finished download in the models folder: the image page offers the
        // templates of the models on this computer.
        const QDir models(qEnvironmentVariable("VELMORA_MODELS_DIR"));
        // The folder name comes from the same normalising function the download service offers, so
        // the test does not spell out the naming rule itself.
        const QString folder = models.filePath(
            ModelDownloadService::normalizeModelId(QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0")));
        QVERIFY(QDir().mkpath(folder));
        QFile weights(QDir(folder).filePath(QStringLiteral("model.safetensors")));
        // Resizing gives the file its length, 2 * 1024 * 1024 = 2,097,152 bytes, without writing
        // real weights. No step here loads the model from it.
        QVERIFY(weights.open(QIODevice::WriteOnly) && weights.resize(2 * 1024 * 1024));
        weights.close();
        // An empty file is enough here: the stamp is recognised by its name, and nothing is
        // written into it.
        QFile stamp(QDir(folder).filePath(ModelDownloadService::completionStamp));
        QVERIFY(stamp.open(QIODevice::WriteOnly));
        stamp.close();
        QVERIFY(studio.startSignedIn());
        QVERIFY(studio.chooseInComposer(QStringLiteral("Image Mode")));
    }

    void historyOpensTheChosenProjectsFeed()
    {
        const QString first = QStringLiteral("a quiet harbour at dawn");
        const QString second = QStringLiteral("a desert road at noon");
        const std::optional<ProjectItem> harbour = generate(first);
        QVERIFY(harbour);

        QVERIFY(studio.chooseTab(QStringLiteral("history")));
        QVERIFY(studio.click(studio.find<QAbstractButton>(QStringLiteral("sidebarNewChat"))));
        // The new project has no title to wait for yet, so a changed id is the sign that the
        // studio has left the first one.
        QVERIFY(studio.waitFor([&] {
            return studio.controller()->currentProject() && studio.controller()->currentProject()->id != harbour->id;
        }));
        // The feed must be empty before the second prompt goes out. Otherwise the exact comparison
        // below could meet the first project's bubble.
        QVERIFY(studio.waitFor([&] { return feedPrompts().isEmpty(); }));
        const std::optional<ProjectItem> road = generate(second);
        QVERIFY(road);
        QCOMPARE(feedPrompts(), QStringList{second});

        // Both are listed in the history; choosing the first brings back its feed alone.
        QVERIFY(studio.chooseTab(QStringLiteral("history")));
        QVERIFY(studio.waitFor([&] { return tileOf(*harbour) && tileOf(*road); }));
        QVERIFY(studio.click(tileOf(*harbour)));
        QVERIFY(studio.waitFor([&] { return studio.controller()->currentProject()->id == harbour->id; }));
        // Comparing the whole list, and not just looking for the first prompt, also proves that
        // nothing of the second project stayed behind.
        QVERIFY(studio.waitFor([&] { return feedPrompts() == QStringList{first}; }));
        QVERIFY(studio.waitForOutput(first, GenerationBubble::Output::picture));
        QVERIFY(!studio.bubbleFor(second));

        // And back again.
        QVERIFY(studio.click(tileOf(*road)));
        QVERIFY(studio.waitFor([&] { return feedPrompts() == QStringList{second}; }));
    }

    void imageTemplateLoadsIntoTheComposer()
    {
        QVERIFY(studio.chooseTab(QStringLiteral("image")));
        // The first template whose model is on this computer.
        SidebarTemplateCard *card = nullptr;
        QVERIFY(studio.waitFor([&] {
            for (SidebarTemplateCard *candidate :
                 studio.homeScreen()->sidebar()->findChildren<SidebarTemplateCard *>()) {
                // The button's caption tells a template that can be loaded from the other cards.
                // The check for an empty card keeps the first match, although the loop runs on.
                auto *button = candidate->findChild<QPushButton *>(QStringLiteral("PanelTemplateButton"));
                if (!card && candidate->isVisible() && button
                    && button->text() == QLatin1String("Load Template into Prompt"))
                    card = candidate;
            }
            return card != nullptr;
        }));

        std::optional<ImageTemplate> chosen;
        // Keeps the first catalogue entry whose title matches the card: once chosen is set, the
        // condition is false and each later pass assigns it to itself.
        for (const ImageTemplate &entry : imageTemplateCatalog())
            chosen = !chosen && entry.title == card->accessibleName() ? std::optional(entry) : chosen;
        QVERIFY(chosen);

        QVERIFY(studio.click(card->findChild<QPushButton *>(QStringLiteral("PanelTemplateButton"))));
        QVERIFY(studio.waitFor([&] { return studio.promptField() && studio.promptField()->text() == chosen->prompt; }));
        // The workspace's notice names the template and its settings.
        QVERIFY(studio.waitFor([&] {
            return BottomNotice::currentText(studio.homeScreen()) == TemplateNotice::forImage(*chosen, false);
        }));
        QVERIFY(BottomNotice::currentText(studio.homeScreen()).endsWith(QLatin1String("Ready to generate!")));
        // The caption found the card earlier, but the accessible name is what reports that the
        // template is now selected.
        QCOMPARE(card->findChild<QPushButton *>(QStringLiteral("PanelTemplateButton"))->accessibleName(),
                 QStringLiteral("Selected (Ready to Generate)"));
    }

    void signOutReturnsToTheSignInScreen()
    {
        QVERIFY(studio.click(studio.find<QWidget>(QStringLiteral("sidebarAccountCard"))));
        QAbstractButton *signOut = nullptr;
        QVERIFY(studio.waitFor([&] {
            // The menu is searched for among the top-level widgets, as a popup is a window of its
            // own and not a child of the home screen. Only a visible entry counts, so a hidden
            // menu is never clicked.
            for (QWidget *menu : QApplication::topLevelWidgets()) {
                for (QAbstractButton *entry : menu->findChildren<QAbstractButton *>(QStringLiteral("sidebarMenuEntry")))
                    signOut = entry->isVisible() && entry->accessibleName() == QLatin1String("Sign Out") ? entry
                                                                                                         : signOut;
            }
            return signOut != nullptr;
        }));
        QVERIFY(studio.click(signOut));
        QVERIFY(studio.waitFor([&] { return studio.shows(AuthGate::Child::login); }));
        QVERIFY(!studio.workspace());
        // And a sign-in from there opens the workspace again.
        QVERIFY(studio.signIn());
    }
};

int main(int argc, char *argv[])
{
    // Created before the test object, because the studio it holds needs a running application for
    // its widgets.
    QApplication application(argc, argv);
    TestStudioSidebar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_studio_sidebar.moc"
