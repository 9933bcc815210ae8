// The publish flow: profile checks, the one publish request and its verdict.
#include "widgets/account/moderation_outcome_dialog.h"

#include "services/net/start_detached.h"
#include "widgets/common/eliding_label.h"

#include <QCoro/QCoroSignal>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "services/studio_services.h"
#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/account/public_profile_setup_dialog.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {
} // namespace

// Goes through the profile checks first and creates the dialog last, because creating it sends the
// publish request. A public, customised profile goes straight to the dialog, and so does a missing
// one (fetchCurrentUser answering none). A refusal, a lost context widget, a client lost before
// its next use or an exception all return none. The generation is taken by value, so the coroutine
// owns it across its suspensions.
QCoro::Task<std::optional<SavedGeneration>>
ModerationOutcomeDialog::showPublishFlow(QWidget *contextWidget, SavedGeneration generation, bool isDark)
{
    // Every co_await hands control back to the event loop, where the widget or the client may be
    // destroyed. Both are therefore held weakly and tested again before their next use.
    QPointer<QWidget> context(contextWidget);
    QPointer<CloudApiService> cloud(StudioServices::current().cloudService());
    try {
        if (!cloud)
            co_return std::nullopt;
        auto init = cloud->initAuth();
        co_await std::move(init);
        if (!cloud)
            co_return std::nullopt;
        auto fetch = cloud->fetchCurrentUser();
        const std::optional<CloudUserProfile> profile = co_await std::move(fetch);
        // The two branches exclude each other. Public without a custom profile opens the setup;
        // private asks the question, whether or not the profile is customised. A private profile
        // that is enabled here is not sent through the setup afterwards.
        if (profile && profile->isPublicProfile && !profile->hasCustomProfile()) {
            if (!context)
                co_return std::nullopt;
            auto setup = PublicProfileSetupDialog::show(context.data(), isDark, *profile);
            const bool goOn = co_await std::move(setup);
            if (!goOn)
                co_return std::nullopt;
        } else if (profile && !profile->isPublicProfile) {
            if (!context)
                co_return std::nullopt;
            ConfirmDialog::Content question;
            question.title = QStringLiteral("Enable Public Profile?");
            question.icon = QStringLiteral("visibility_off");
            question.iconTone = QStringLiteral("warning");
            question.paragraphs = {
                QStringLiteral("Your profile is currently set to private. To publish creations to the Community "
                               "Gallery, your creator profile must be publicly viewable.")};
            question.confirmText = QStringLiteral("Enable & Continue");
            auto ask = ConfirmDialog::ask(context.data(), question);
            const bool yes = co_await std::move(ask);
            // Declining ends the flow before anything was changed or sent. The context is not
            // needed for the update, so it is tested only after it.
            if (!yes || !cloud)
                co_return std::nullopt;
            // Its answer is not consulted: the service decides on the publish request.
            auto update = cloud->updateProfile(true);
            co_await std::move(update);
        }
        // Covers all paths above: the setup, the question and the update may each have outlasted
        // the widget that is to carry the dialog.
        if (!context)
            co_return std::nullopt;
        // The constructor starts the request, so this is the last point at which the flow can
        // still stop without publishing. The dialog is a child of the context's window and can be
        // deleted with it during the wait below, hence the weak pointer.
        QPointer<ModerationOutcomeDialog> dialog = new ModerationOutcomeDialog(generation, isDark, context.data());
        // open() returns at once, unlike exec(), and the coroutine then waits on the signal
        // without a nested event loop.
        dialog->open();
        co_await qCoro(dialog.data(), &QDialog::finished);
        std::optional<SavedGeneration> outcome;
        if (dialog) {
            // The record is copied out before the dialog goes. Deletion is deferred because this
            // coroutine may be resumed from inside the dialog's own finished signal, with its
            // functions still on the stack.
            outcome = dialog->closedWith();
            dialog->deleteLater();
        }
        co_return outcome;
    } catch (...) {
        // The caller cannot tell a failure from a refusal: both are an empty result.
        co_return std::nullopt;
    }
}

// Builds a loading page and one outcome page that serves all verdicts, then starts publishing. The
// false passed to the base makes it ignore Escape, clicks outside the card and close requests, so
// the dialog stays until finish() is called.
ModerationOutcomeDialog::ModerationOutcomeDialog(SavedGeneration generation_, bool isDark_, QWidget *context)
    : ModalBarrierDialog(context, 440, false), generation(std::move(generation_)), isDark(isDark_), m_context(context)
{
    setObjectName(QStringLiteral("ModerationOutcomeDialog"));
    setWindowTitle(QStringLiteral("Publish to Community Gallery"));
    // A stacked widget shows the first page added to it, so the loading page must be added before
    // the outcome page.
    m_pages = new QStackedWidget;
    auto *loading = new QWidget;
    _buildLoadingState(loading);
    m_pages->addWidget(loading);

    m_outcome = new QWidget;
    auto *column = new QVBoxLayout(m_outcome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_badge = MaterialIcons::label(QStringLiteral("check_circle"), 40);
    m_badge->setObjectName(QStringLiteral("verdictBadge"));
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    m_title = plainLabel(QString(), "title");
    m_title->setObjectName(QStringLiteral("verdictTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setFont(Typography::font(TextRole::headline));
    column->addWidget(m_title);
    m_text = plainLabel(QString());
    m_text->setObjectName(QStringLiteral("verdictText"));
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setFont(Typography::font(TextRole::body));
    column->addWidget(m_text);

    m_linkRow = new QFrame;
    m_linkRow->setObjectName(QStringLiteral("galleryLinkRow"));
    m_linkRow->setProperty("role", "framed");
    auto *linkLayout = new QHBoxLayout(m_linkRow);
    linkLayout->setContentsMargins(10, 6, 6, 6);
    linkLayout->addWidget(MaterialIcons::label(QStringLiteral("link"), 18, nullptr, QStringLiteral("muted")));
    // Kept in m_link as a plain QLabel pointer; _buildOutcomeContent casts it back to
    // ElidingLabel. Another label type here would make that cast invalid.
    auto *link = new ElidingLabel;
    link->setObjectName(QStringLiteral("galleryLink"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    link->setFont(mono);
    m_link = link;
    linkLayout->addWidget(m_link, 1);
    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setProperty("role", "text-button");
    m_copy->setProperty("tone", "accent");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    m_copy->setAutoDefault(false);
    m_copy->setMinimumHeight(28);
    // The record is looked up at the click, not here: while the constructor runs there is no
    // result yet.
    connect(m_copy, &QPushButton::clicked, this, [this] { _copyWebLink(outcomeRecord().webGalleryUrl()); });
    linkLayout->addWidget(m_copy);
    column->addWidget(m_linkRow);

    m_note = new QFrame;
    m_note->setObjectName(QStringLiteral("verdictNote"));
    auto *noteLayout = new QHBoxLayout(m_note);
    noteLayout->setContentsMargins(12, 10, 12, 10);
    noteLayout->setSpacing(10);
    m_noteIcon = MaterialIcons::label(QStringLiteral("info"), 18);
    noteLayout->addWidget(m_noteIcon, 0, Qt::AlignTop);
    m_noteText = plainLabel(QString());
    m_noteText->setObjectName(QStringLiteral("verdictNoteText"));
    m_noteText->setFont(Typography::font(TextRole::caption));
    noteLayout->addWidget(m_noteText, 1);
    column->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_secondary = new QPushButton(QStringLiteral("Done"));
    m_secondary->setObjectName(QStringLiteral("done"));
    m_secondary->setProperty("role", "plain");
    m_secondary->setAutoDefault(false);
    connect(m_secondary, &QPushButton::clicked, this, [this] { finish(true); });
    // One button for all verdicts. Its text, icon and object name are set in _buildOutcomeContent,
    // and its action is chosen at the click from the verdict held then.
    m_primary = new QPushButton;
    m_primary->setProperty("role", "filled");
    m_primary->setAutoDefault(false);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_result)
            return;
        switch (m_result->verdict) {
        case PublishVerdict::approved: {
            // Address and context are copied before the dialog closes, so nothing after finish()
            // reads its members. The notice belongs to the context widget, which may be gone by
            // then and is tested first.
            const QUrl address = outcomeRecord().webGalleryUrl();
            QPointer<QWidget> context = m_context;
            finish(true);
            QGuiApplication::clipboard()->setText(address.toString());
            if (context)
                BottomNotice::show(context, QStringLiteral("Gallery URL copied: ") + address.toString());
            break;
        }
        case PublishVerdict::pendingReview:
            finish(true);
            break;
        // Rejected and error: the dialog closes without a record, so showPublishFlow returns none.
        default:
            finish(false);
        }
    });
    buttons->addWidget(m_secondary);
    buttons->addWidget(m_primary);
    column->addSpacing(4);
    column->addLayout(buttons);
    m_pages->addWidget(m_outcome);
    content()->addWidget(m_pages);
    // Must stay last. The coroutine runs at once up to its first real suspension; without a client
    // it does not suspend at all and fills the outcome page, so all the widgets must exist by now.
    startDetached(_startPublish(), "ModerationOutcomeDialog", "Publishing");
}

// No widget made here is kept in a member: the page is not changed again and goes out of sight
// when _buildOutcomeContent switches the stack.
void ModerationOutcomeDialog::_buildLoadingState(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);
    // Kept together in the middle: the page is as tall as the outcome page.
    column->addStretch(1);
    auto *spinner = new CircularProgressIndicator;
    spinner->setColorRole(ColorRole::accent);
    spinner->setFixedSize(40, 40);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *title = plainLabel(QStringLiteral("Checking content..."), "title");
    title->setObjectName(QStringLiteral("checkingTitle"));
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(Typography::font(TextRole::dialogTitle));
    column->addWidget(title);
    auto *line = plainLabel(QStringLiteral("Automated safety and community guidelines screening in progress"), "muted");
    line->setAlignment(Qt::AlignHCenter);
    line->setFont(Typography::font(TextRole::secondary));
    column->addWidget(line);
    column->addStretch(1);
}

// The link row, the clipboard and the closing record all take their data from here, so they agree.
// An approval without a record, for example, shows and copies the address of the generation given
// to the constructor.
SavedGeneration ModerationOutcomeDialog::outcomeRecord() const
{
    return m_result && m_result->data ? *m_result->data : generation;
}

// Sends the request once, turns a standard exception into an error result, and settles a lost
// answer by reading the library, not by publishing again. The result is then stored and shown.
QCoro::Task<void> ModerationOutcomeDialog::_startPublish()
{
    m_publishing = true;
    m_result.reset();
    QPointer<ModerationOutcomeDialog> self(this);
    QPointer<CloudApiService> cloud(StudioServices::current().cloudService());
    PublishResult result;
    try {
        // Thrown to reach the handler below, so a missing client ends on the same error page as a
        // failed request.
        if (!cloud)
            throw std::runtime_error("the cloud client is gone");
        auto request = cloud->publishGeneration(generation.id);
        result = co_await std::move(request);
    } catch (const std::exception &failure) {
        result = PublishResult{PublishVerdict::error,
                               QStringLiteral("Connection error during publication check: ")
                                   + QString::fromUtf8(failure.what()),
                               std::nullopt};
    }
    // The dialog may have been destroyed during the request. The result and the client pointer
    // live in the coroutine and stay usable, but members, the generation included, must not be
    // touched before this test.
    if (!self)
        co_return;
    // If the client is gone as well, the library cannot be asked and the result stays as the
    // publish returned it.
    if (result.lost && cloud) {
        // Public or not is unknown: the library tells, before Publish is offered again.
        auto look = cloud->findGenerationById(generation.id);
        // Two levels of none: the outer one means the library could not be read, the inner one
        // that it was read and has no such entry.
        const std::optional<std::optional<SavedGeneration>> found = co_await std::move(look);
        if (!self)
            co_return;
        result = afterLostAnswer(found);
    }
    // State is stored before the page is built, since _buildOutcomeContent reads m_result and does
    // nothing without it.
    m_publishing = false;
    m_result = result;
    _buildOutcomeContent();
}

// Works from the least known to the most: library unreadable, entry missing, then the entry's own
// state. The order of the tests on the entry decides the verdict where several would match.
PublishResult ModerationOutcomeDialog::afterLostAnswer(const std::optional<std::optional<SavedGeneration>> &found)
{
    if (!found)
        return PublishResult{PublishVerdict::error,
                             QStringLiteral("The answer to the publish was lost and your library could not be read: "
                                            "this creation may be public already. Check your library before "
                                            "publishing again."),
                             std::nullopt, true};
    if (!*found)
        return PublishResult{PublishVerdict::error,
                             QStringLiteral("The answer to the publish was lost, and this creation is no longer in "
                                            "your library."),
                             std::nullopt, true};
    const SavedGeneration entry = **found;
    // Tested before isPublic, so an entry marked both public and rejected counts as rejected.
    if (entry.moderationStatus == QLatin1String("rejected"))
        return PublishResult{PublishVerdict::rejected,
                             QStringLiteral("This generation cannot be published as it does not meet our community "
                                            "safety standards."),
                             entry};
    // Must come before the plain public test: a public entry with "pending_review" would otherwise
    // be reported as approved. The message is empty because the page has its own text for this
    // verdict.
    if (entry.isPublic && entry.moderationStatus == QLatin1String("pending_review"))
        return PublishResult{PublishVerdict::pendingReview, QString(), entry};
    // Any other status of a public entry counts as approved.
    if (entry.isPublic)
        return PublishResult{PublishVerdict::approved, QStringLiteral("Published to Community Gallery 🎉"), entry};
    // What remains is private and not rejected. A private entry with "pending_review" ends here
    // too, not under review.
    return PublishResult{PublishVerdict::error,
                         QStringLiteral("The answer to the publish was lost, and your library shows this creation "
                                        "still private. You can publish it again."),
                         entry, true};
}

// Fills the outcome page from m_result and brings it to the front. Parts that depend on the
// verdict are set or hidden for each one, as the widgets are shared.
void ModerationOutcomeDialog::_buildOutcomeContent()
{
    if (!m_result)
        return;
    const PublishVerdict verdict = m_result->verdict;
    const bool approved = verdict == PublishVerdict::approved;
    const bool pending = verdict == PublishVerdict::pendingReview;
    const char *tone = approved ? "success" : pending ? "warning" : "danger";
    m_badge->setText(approved  ? QStringLiteral("check_circle")
                     : pending ? QStringLiteral("hourglass_top")
                               : QStringLiteral("block"));
    // Qt does not reapply property selectors by itself when a property changes after styling, so
    // tones that depend on the verdict go through this helper, while the fixed ones in the
    // constructor use setProperty.
    AppStyleSheet::setStyleProperty(m_badge, "tone", QString::fromLatin1(tone));
    switch (verdict) {
    // Leaves the note's text alone, since the note is hidden for this verdict. The result's
    // message is not shown here either.
    case PublishVerdict::approved:
        m_title->setText(QStringLiteral("Published to Community Gallery 🎉"));
        m_text->setText(QStringLiteral("Your creation has been verified and is now live for creators around the "
                                       "world to browse, like, and remix."));
        break;
    case PublishVerdict::pendingReview:
        m_title->setText(QStringLiteral("Under Review"));
        m_text->setText(QStringLiteral("Your post is under review and will appear in the gallery once approved. "
                                       "This usually takes a few minutes — we'll notify you."));
        m_noteText->setText(QStringLiteral("No action required. Your creation remains safely stored in your "
                                           "private library."));
        break;
    case PublishVerdict::rejected:
        m_title->setText(QStringLiteral("Cannot Be Published"));
        m_text->setText(m_result->message);
        m_noteText->setText(QStringLiteral("Community guidelines prohibit adult, violent, or sensitive imagery "
                                           "from public exhibition."));
        break;
    case PublishVerdict::error:
        // A lost answer gets its own title because the creation may be public after all; a plain
        // "error" would suggest that it is not.
        m_title->setText(m_result->lost ? QStringLiteral("Publishing Not Confirmed")
                                        : QStringLiteral("Publishing Error"));
        m_text->setText(m_result->message);
        m_noteText->setText(QStringLiteral("Please check your connection and try again."));
        break;
    }
    // Link row and note exclude each other: the address is offered only once the creation is
    // approved.
    m_linkRow->setVisible(approved);
    m_note->setVisible(!approved);
    AppStyleSheet::setStyleProperty(m_note, "role", QStringLiteral("verdict-note"));
    AppStyleSheet::setStyleProperty(m_note, "tone", QString::fromLatin1(pending ? "warning" : "danger"));
    m_noteIcon->setText(pending ? QStringLiteral("info") : QStringLiteral("error_outline"));
    AppStyleSheet::setStyleProperty(m_noteIcon, "tone", QString::fromLatin1(pending ? "warning" : "danger"));
    static_cast<ElidingLabel *>(m_link)->setFullText(outcomeRecord().webGalleryUrl().toString());
    // Only an approval has two buttons; the other verdicts leave the primary one as the single way
    // out.
    m_secondary->setVisible(approved);
    if (approved) {
        m_primary->setText(QStringLiteral("View on Gallery"));
        // The object name changes with the verdict, so a lookup by name finds the button only once
        // the outcome is known.
        m_primary->setObjectName(QStringLiteral("viewOnGallery"));
        m_primary->setIcon(MaterialIcons::icon(QStringLiteral("open_in_browser"), 18, ColorRole::onAccent));
    } else {
        m_primary->setText(pending ? QStringLiteral("Understood") : QStringLiteral("Close"));
        m_primary->setObjectName(pending ? QStringLiteral("understood") : QStringLiteral("close"));
        m_primary->setIcon(QIcon());
    }
    refreshCopy();
    // Switched after everything is filled in, so no half-set page appears. Focus follows the
    // switch because a button on a hidden page cannot take it at once.
    m_pages->setCurrentWidget(m_outcome);
    m_primary->setFocus();
}

void ModerationOutcomeDialog::_copyWebLink(const QUrl &address)
{
    QGuiApplication::clipboard()->setText(address.toString());
    m_copied = true;
    refreshCopy();
    // With the dialog as the timer's context, the callback is dropped if the dialog is destroyed
    // first. The delay is read at the click: with the default 2000 ms, a click at 0 s shows
    // "Copied ✓" until about 2 s.
    QTimer::singleShot(m_options.copiedReset, this, [this] {
        m_copied = false;
        refreshCopy();
    });
}

// Text and tone both follow m_copied, so callers change the flag first and then call this.
void ModerationOutcomeDialog::refreshCopy()
{
    m_copy->setText(m_copied ? QStringLiteral("Copied ✓") : QStringLiteral("Copy"));
    AppStyleSheet::setStyleProperty(m_copy, "tone", m_copied ? QStringLiteral("success") : QStringLiteral("accent"));
}

// The record is stored before accept() or reject(), because these emit finished and
// showPublishFlow reads closedWith() on that signal. Both go through done(), during which the base
// class lets the close event pass although the dialog is not dismissible.
void ModerationOutcomeDialog::finish(bool withOutcome)
{
    if (withOutcome)
        m_closedWith = outcomeRecord();
    else
        m_closedWith.reset();
    if (withOutcome)
        accept();
    else
        reject();
}
