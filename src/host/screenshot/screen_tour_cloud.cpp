// The screen tour's visits that rent a GPU of the stand-in's market: the launch
// confirmation, the provisioning page in each state, and the cloud library with the
// publish flow, reached from pictures made on the rented GPU.
#include "host/screenshot/screen_tour.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <optional>

#include "features/cloud_mode/data/models/model_provisioning_item.h"
#include "features/cloud_mode/data/models/publish_result.h"
#include "features/cloud_mode/data/services/instance_provisioning_controller.h"
#include "features/cloud_mode/presentation/screens/instance_provisioning_screen.h"
#include "host/screenshot/standin_run.h"
#include "host/screenshot/tour_steps.h"
#include "screens/home/home_screen.h"
#include "screens/library/library_card.h"
#include "screens/library/my_library_screen.h"
#include "widgets/account/moderation_outcome_dialog.h"
#include "widgets/composer/prompt_input_bar.h"
#include "widgets/feed/bubble_action_row.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/generation_feed.h"
#include "widgets/sidebar/app_sidebar.h"
#include "widgets/sidebar/sidebar_tabs.h"

namespace ScreenTour {

namespace {

// The stand-in market's model and offer every rental of the tour takes.
const QString rentedModel = QStringLiteral("sdxl-base-1.0");
const QString rentedOffer = QStringLiteral("31002");

// The provisioning page's states the tour shows, by screen, with the stand-in's time
// between two steps of the rental: long enough for the state to last until the
// picture, short where the state comes after several steps.
struct ProvisioningDrive
{
    ProvisioningState state;
    int stepMs;
};
const QHash<QString, ProvisioningDrive> &provisioningScreens()
{
    static const QHash<QString, ProvisioningDrive> table{
        {QStringLiteral("provisioning"), {ProvisioningState::provisioning, 2000}},
        {QStringLiteral("provisioning-models"), {ProvisioningState::downloadingModel, 600}},
        {QStringLiteral("provisioning-ready"), {ProvisioningState::ready, 100}},
        {QStringLiteral("provisioning-stopped"), {ProvisioningState::failed, 2000}},
    };
    return table;
}
// A rental on the way to the studio's screens is over at once.
constexpr int quickStepMs = 40;

// While it lives, a provisioning page that shows waits for its "Open Creative Studio Now"
// to be pressed: it closes itself only a day after it is ready, not 2.2 s after. Set as the
// page first shows, before it follows its instance, so that a ready page stays for its
// picture however slowly the visit settles; what the page shows is the same.
class ReadyPageStays : public QObject
{
public:
    ReadyPageStays() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *page = event->type() == QEvent::Show ? qobject_cast<InstanceProvisioningScreen *>(watched) : nullptr;
        if (page) {
            InstanceProvisioningController::Options options = page->controller()->options();
            options.autoNavigationDelay = std::chrono::hours(24);
            page->controller()->setOptions(options);
        }
        return false;
    }
};

// A result of another kind in the feed, by screen: the model rented for it, the tab and
// its project kind, the composer's model, the prompt and the output shown.
struct MediaDrive
{
    QString modelId;
    SidebarTab tab;
    QString kind;
    QString model;
    QString prompt;
    GenerationBubble::Output output;
};
const QHash<QString, MediaDrive> &mediaScreens()
{
    static const QHash<QString, MediaDrive> table{
        {QStringLiteral("feed-speech"),
         {QStringLiteral("chatterbox-tts"), SidebarTab::voice, QStringLiteral("Voice"),
          QStringLiteral("Chatterbox TTS"), QStringLiteral("Welcome back to the studio. Your new voice is ready."),
          GenerationBubble::Output::speech}},
        {QStringLiteral("feed-video"),
         {QStringLiteral("wan-2.1-t2v-1.3b"), SidebarTab::video, QStringLiteral("Video"),
          QStringLiteral("Wan 2.1 T2V 1.3B"), QStringLiteral("A paper lantern drifting over a lake at night"),
          GenerationBubble::Output::video}},
    };
    return table;
}

// The moderation verdicts, by screen; the stand-in decides by the prompt.
struct PublishDrive
{
    QString prompt;
    PublishVerdict verdict;
};
const QHash<QString, PublishDrive> &publishScreens()
{
    static const QHash<QString, PublishDrive> table{
        {QStringLiteral("publish-approved"),
         {QStringLiteral("A paper boat on a puddle after the rain"), PublishVerdict::approved}},
        {QStringLiteral("publish-review"),
         {QStringLiteral("A night market under lanterns [review]"), PublishVerdict::pendingReview}},
        {QStringLiteral("publish-rejected"),
         {QStringLiteral("A storm over the harbour [reject]"), PublishVerdict::rejected}},
        // Still waiting for the verdict.
        {QStringLiteral("publishing"),
         {QStringLiteral("A kite festival on the beach [moderating]"), PublishVerdict::approved}},
    };
    return table;
}

// What the stand-in's profile is set to before publishing, by screen: a bare profile
// (no name of its own) asks for one; a private one asks to become public.
const QHash<QString, QJsonObject> &profileScreens()
{
    static const QHash<QString, QJsonObject> table{
        {QStringLiteral("profile-setup"), QJsonObject{{"displayName", QJsonValue::Null}}},
        {QStringLiteral("profile-setup-error"), QJsonObject{{"displayName", QJsonValue::Null}}},
        {QStringLiteral("profile-private"), QJsonObject{{"isPublicProfile", false}}},
    };
    return table;
}

const QStringList libraryPrompts{
    QStringLiteral("A lighthouse on a cliff at dusk, warm light"),
    QStringLiteral("A fox asleep in autumn leaves"),
    QStringLiteral("A tram crossing a bridge in the snow"),
};

// The bubble's chip of that name, once shown.
ActionChip *chipOf(GenerationBubble *bubble, const QString &name)
{
    auto *chip = bubble ? bubble->findChild<ActionChip *>(name) : nullptr;
    return chip && chip->isVisible() ? chip : nullptr;
}

} // namespace

bool Visit::rentsAGpu(const QString &screen)
{
    return screen == QLatin1String("cloud-confirm") || provisioningScreens().contains(screen)
           || publishScreens().contains(screen) || profileScreens().contains(screen) || mediaScreens().contains(screen)
           || screen == QLatin1String("library-cards") || screen == QLatin1String("library-narrow");
}

QCoro::Task<QString> Visit::rent(QPointer<HomeScreen> home, bool confirm, QStringList models)
{
    if (QString failure = click(home->sidebar()->tabTile(SidebarTab::cloud), QStringLiteral("Rent GPU tab"));
        !failure.isEmpty())
        co_return failure;
    for (const QString &modelId : models) {
        const QString rowName = QStringLiteral("model_") + modelId;
        const Condition listed = [rowName] { return shownNamed(rowName) != nullptr; };
        if (!co_await until(listed, stepLimit))
            co_return QStringLiteral("the cloud screen does not list the model %1").arg(modelId);
        auto *tick = shownNamed(rowName)->findChild<QCheckBox *>();
        if (tick && !tick->isChecked()) {
            if (QString failure = click(tick, QStringLiteral("model's tick")); !failure.isEmpty())
                co_return failure;
        }
    }
    const QString offerName = QStringLiteral("offer_") + rentedOffer;
    const QString offer = QStringLiteral("offer %1").arg(rentedOffer);
    if (QString failure = co_await pressWhenShown(offerName, offer, stepLimit); !failure.isEmpty())
        co_return failure;
    // The launch button waits for the chosen offer's price estimate.
    const QString launchName = QStringLiteral("gpu_card_launch_btn");
    const QString launch = QStringLiteral("launch button of the offer");
    if (QString failure = co_await pressWhenShown(launchName, launch, stepLimit); !failure.isEmpty())
        co_return failure;
    const Condition asked = [] { return shownNamed(QStringLiteral("launchConfirmation")) != nullptr; };
    if (!co_await until(asked, stepLimit))
        co_return QStringLiteral("the launch was not offered for confirmation");
    if (!confirm)
        co_return QString();
    QWidget *dialog = shownNamed(QStringLiteral("launchConfirmation"));
    if (QString failure = press(dialog, QStringLiteral("confirmLaunch")); !failure.isEmpty())
        co_return failure;
    const Condition following = [] { return shownNamed(QStringLiteral("instanceProvisioningScreen")) != nullptr; };
    co_return co_await until(following, stepLimit) ? QString() : QStringLiteral("the provisioning page did not appear");
}

QCoro::Task<QString> Visit::savePictures(QPointer<HomeScreen> home, QStringList prompts)
{
    if (QString failure = co_await startProject(home, QStringLiteral("Image"), QStringLiteral("SDXL Base 1.0"));
        !failure.isEmpty())
        co_return failure;
    if (QString failure = co_await fillFeed(home, prompts); !failure.isEmpty())
        co_return failure;
    // A picture made on the cloud is saved by the studio on its own once shown; one it
    // has not saved is saved with its chip.
    const QString savedText = QStringLiteral("Saved ✓");
    for (const QString &prompt : prompts) {
        const Condition pictured = [home, prompt, savedText] {
            GenerationBubble *bubble = bubbleFor(home, prompt);
            ActionChip *chip = chipOf(bubble, QStringLiteral("saveChip"));
            return bubble && bubble->outputKind() == GenerationBubble::Output::picture && chip
                   && (chip->isEnabled() || chip->chipText() == savedText);
        };
        if (!co_await until(pictured, stepLimit))
            co_return QStringLiteral("the picture of \"%1\" offers no save").arg(prompt);
        GenerationBubble *bubble = bubbleFor(home, prompt);
        if (!bubble->item()->isCloud)
            co_return QStringLiteral("the picture of \"%1\" was not made on the cloud").arg(prompt);
        ActionChip *save = chipOf(bubble, QStringLiteral("saveChip"));
        if (save->chipText() != savedText) {
            if (QString failure = click(save, QStringLiteral("save chip")); !failure.isEmpty())
                co_return failure;
        }
        const Condition saved = [home, prompt, savedText] {
            ActionChip *chip = chipOf(bubbleFor(home, prompt), QStringLiteral("saveChip"));
            return chip && chip->chipText() == savedText;
        };
        if (!co_await until(saved, stepLimit))
            co_return QStringLiteral("the picture of \"%1\" was not saved").arg(prompt);
    }
    co_return QString();
}

QCoro::Task<QString> Visit::driveRental(QPointer<HomeScreen> home, QString screen)
{
    const bool confirmOnly = screen == QLatin1String("cloud-confirm");
    const auto provisioning = provisioningScreens().constFind(screen);
    const bool followsTheRental = provisioning != provisioningScreens().constEnd();
    const QByteArray pace = QByteArrayLiteral("{\"stepMs\":")
                            + QByteArray::number(followsTheRental ? provisioning->stepMs : quickStepMs) + '}';
    const QString paceUrl = vendorStandinUrl(QStringLiteral("/standin/provisioning-pace"));
    if (!co_await postToStandin(paceUrl, pace))
        co_return QStringLiteral("the stand-in did not take the rental's pace");
    const auto media = mediaScreens().constFind(screen);
    const bool otherMedia = media != mediaScreens().constEnd();
    const QStringList models(otherMedia ? media->modelId : rentedModel);
    std::optional<ReadyPageStays> readyPageStays;
    if (followsTheRental && provisioning->state == ProvisioningState::ready)
        readyPageStays.emplace();
    if (QString failure = co_await rent(home, !confirmOnly, models); !failure.isEmpty() || confirmOnly)
        co_return failure;

    QPointer<InstanceProvisioningScreen> page = shownNamed<InstanceProvisioningScreen>(
        QStringLiteral("instanceProvisioningScreen"));
    if (!page)
        co_return QStringLiteral("the provisioning page is not shown");
    if (followsTheRental) {
        const ProvisioningState wanted = provisioning->state;
        if (wanted == ProvisioningState::failed) {
            // Stopped by the user before it is ready, confirmed in the question asked.
            const QString stop = QStringLiteral("\"Stop\" on the provisioning page");
            if (QString failure = co_await pressWhenShown(QStringLiteral("stop_instance_btn"), stop, stepLimit);
                !failure.isEmpty())
                co_return failure;
            const QString confirmName = QStringLiteral("confirm_stop_instance");
            const QString confirm = QStringLiteral("\"Stop GPU\" in the question asked");
            if (QString failure = co_await pressWhenShown(confirmName, confirm, stepLimit); !failure.isEmpty())
                co_return failure;
        }
        const Condition reached = [page, wanted] { return page && page->controller()->state() == wanted; };
        co_return co_await until(reached, stepLimit) ? QString()
                                                     : QStringLiteral("the provisioning page did not reach that state");
    }

    // Back in the studio on the ready GPU: "Open Creative Studio Now" pressed once it is
    // offered, or the page closed by itself first (it does 2.2 s after ready, as for a user
    // who does not press; a slow loop may look only then).
    const QString openName = QStringLiteral("openStudioNow");
    const Condition offeredOrClosed = [page, openName] {
        auto *open = shownNamed<QAbstractButton>(openName);
        return (open && open->isEnabled()) || !page || page->controller()->isClosed();
    };
    if (!co_await until(offeredOrClosed, stepLimit))
        co_return QStringLiteral("no \"Open Creative Studio Now\" came to press (the page in %1)")
            .arg(provisioningStateText(page->controller()->state()));
    if (auto *open = shownNamed<QAbstractButton>(openName); open && open->isEnabled()) {
        if (QString failure = click(open, QStringLiteral("\"Open Creative Studio Now\" (the GPU ready)"));
            !failure.isEmpty())
            co_return failure;
    }
    const Condition studio = [home] {
        return home && !home->showsCloud() && home->isVisible() && home->composer() && home->composer()->isVisible();
    };
    if (!co_await until(studio, stepLimit))
        co_return QStringLiteral("the studio did not come back after the rental");

    // The rental's toast is closed as a user would, so it does not cover what follows.
    if (auto *close = shownNamed<QAbstractButton>(QStringLiteral("toastClose"))) {
        close->click();
        const Condition gone = [] { return shownNamed(QStringLiteral("toastCard")) == nullptr; };
        if (!co_await until(gone, stepLimit))
            co_return QStringLiteral("the rental's toast did not close");
    }

    if (otherMedia) {
        if (QString failure = click(home->sidebar()->tabTile(media->tab), QStringLiteral("side panel tab"));
            !failure.isEmpty())
            co_return failure;
        // The tab's page shows once it is made (a page visited first is readied in turns).
        const Condition onTab = [home] {
            return home && home->composer() && home->composer()->isVisible() && !home->sidebar()->readiesPage();
        };
        if (!co_await until(onTab, stepLimit))
            co_return QStringLiteral(
                "the tab's composer did not appear (composer %1, shown %2, page readied %3, cloud %4)")
                .arg(home && home->composer() ? "made" : "none")
                .arg(home && home->composer() && home->composer()->isVisible() ? "yes" : "no")
                .arg(home && home->sidebar()->readiesPage() ? "still" : "no")
                .arg(home && home->showsCloud() ? "shown" : "gone");
        if (QString failure = co_await startProject(home, media->kind, media->model); !failure.isEmpty())
            co_return failure;
        const QStringList prompts(media->prompt);
        if (QString failure = co_await fillFeed(home, prompts); !failure.isEmpty())
            co_return failure;
        const QString prompt = media->prompt;
        const GenerationBubble::Output output = media->output;
        const Condition shown = [home, prompt, output] {
            GenerationBubble *bubble = bubbleFor(home, prompt);
            return bubble && bubble->isVisible() && bubble->outputKind() == output;
        };
        co_return co_await until(shown, stepLimit) ? QString() : QStringLiteral("the result did not show");
    }

    const bool library = screen.startsWith(QLatin1String("library-"));
    const auto publish = publishScreens().constFind(screen);
    const QString prompt = publish != publishScreens().constEnd() ? publish->prompt : libraryPrompts.first();
    // (The list is named before the co_await: GCC 12 cannot keep an initializer list's
    // array in the coroutine frame.)
    QStringList prompts = libraryPrompts;
    if (!library)
        prompts = QStringList(prompt);
    if (QString failure = co_await savePictures(home, prompts); !failure.isEmpty())
        co_return failure;

    if (const auto profile = profileScreens().constFind(screen); profile != profileScreens().constEnd()) {
        const QString url = vendorStandinUrl(QStringLiteral("/standin/profile"));
        const QByteArray fields = QJsonDocument(*profile).toJson(QJsonDocument::Compact);
        if (!co_await postToStandin(url, fields))
            co_return QStringLiteral("the stand-in did not take the profile");
    }

    // Published from its bubble (for the library, the first picture): the verdict, or
    // the question asked first about the profile.
    if (QString failure = click(chipOf(bubbleFor(home, prompt), QStringLiteral("publishChip")),
                                QStringLiteral("publish chip"));
        !failure.isEmpty())
        co_return failure;
    if (screen.startsWith(QLatin1String("profile-setup"))) {
        const Condition asked = [] { return shownNamed(QStringLiteral("PublicProfileSetupDialog")) != nullptr; };
        if (!co_await until(asked, stepLimit))
            co_return QStringLiteral("the profile setup was not asked for");
        if (screen == QLatin1String("profile-setup"))
            co_return QString();
        // A name the stand-in refuses to save: the dialog stays with the error.
        auto *name = shownNamed<QLineEdit>(QStringLiteral("displayName"));
        if (!name)
            co_return QStringLiteral("the profile setup has no name field");
        name->selectAll();
        typeInto(name, QStringLiteral("Demo Creator [fail]"));
        if (QString failure = click(shownNamed<QAbstractButton>(QStringLiteral("save")),
                                    QStringLiteral("\"Save & Continue\""));
            !failure.isEmpty())
            co_return failure;
        const Condition refused = [] {
            auto *error = shownNamed<QLabel>(QStringLiteral("errorMessage"));
            return error && !error->text().isEmpty();
        };
        co_return co_await until(refused, stepLimit) ? QString() : QStringLiteral("the refusal did not show");
    }
    if (screen == QLatin1String("profile-private")) {
        const Condition asked = [] { return shownNamed(QStringLiteral("ConfirmDialog")) != nullptr; };
        co_return co_await until(asked, stepLimit) ? QString()
                                                   : QStringLiteral("making the profile public was not asked");
    }
    if (screen == QLatin1String("publishing")) {
        const Condition waiting = [] {
            auto *dialog = shownNamed<ModerationOutcomeDialog>(QStringLiteral("ModerationOutcomeDialog"));
            return dialog && dialog->isPublishing();
        };
        co_return co_await until(waiting, stepLimit) ? QString() : QStringLiteral("the publish dialog did not show");
    }
    const PublishVerdict verdict = publish != publishScreens().constEnd() ? publish->verdict : PublishVerdict::approved;
    const Condition decided = [verdict] {
        auto *dialog = shownNamed<ModerationOutcomeDialog>(QStringLiteral("ModerationOutcomeDialog"));
        return dialog && !dialog->isPublishing() && dialog->publishResult()
               && dialog->publishResult()->verdict == verdict;
    };
    if (!co_await until(decided, stepLimit))
        co_return QStringLiteral("the publish verdict did not show");
    if (!library)
        co_return QString();

    // The library tab with the saved pictures, the first one public.
    QWidget *dialog = shownNamed(QStringLiteral("ModerationOutcomeDialog"));
    if (QString failure = press(dialog, QStringLiteral("done")); !failure.isEmpty())
        co_return failure;
    const Condition closed = [] { return shownNamed(QStringLiteral("ModerationOutcomeDialog")) == nullptr; };
    if (!co_await until(closed, stepLimit))
        co_return QStringLiteral("the publish dialog did not close");
    if (QString failure = click(home->sidebar()->tabTile(SidebarTab::library), QStringLiteral("Library tab"));
        !failure.isEmpty())
        co_return failure;
    if (screen == QLatin1String("library-narrow")) {
        QWidget *main = window();
        main->resize(main->minimumSize());
    }
    QPointer<QWidget> main = window();
    const int count = int(libraryPrompts.size());
    const Condition listedAll = [home, main, count] {
        MyLibraryScreen *page = home ? home->libraryScreen() : nullptr;
        if (!page || !page->isVisible() || !main)
            return false;
        int cards = 0;
        for (LibraryCard *card : page->findChildren<LibraryCard *>()) {
            if (card->isVisible())
                ++cards;
        }
        return cards == count;
    };
    co_return co_await until(listedAll, stepLimit) ? QString()
                                                   : QStringLiteral("the library did not list the saved pictures");
}

} // namespace ScreenTour
