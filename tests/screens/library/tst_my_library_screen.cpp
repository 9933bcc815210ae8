// The personal library page against the fake vendor: columns, filters, paging, the
// delete and unpublish actions, and overlapping first-page loads.
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <QtWidgets>

#include <optional>

#include "fixtures/account_view_fixture.h"
#include "fixtures/cloud_fixture.h"
#include "support/loop_probe.h"
#include "screens/library/library_card.h"
#include "screens/library/library_filter_chip.h"
#include "screens/library/my_library_screen.h"
#include "services/net/start_detached.h"
#include "services/studio_services.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/account/moderation_outcome_dialog.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/remote_picture_cache.h"

using namespace std::chrono_literals;

namespace {
// Builds one library record in the service's JSON shape. The id and storage key follow from `n`,
// so entry(7) is "gen-7" stored at "user-1/gen-7.png". The createdAt value is the same in each
// record, so time cannot tell two entries apart; the tests expect the entry appended last to be
// shown first.
QJsonObject entry(int n, const QString &type = "image", bool isPublic = false, const QString &status = "approved")
{
    return QJsonObject{{"_id", QStringLiteral("gen-%1").arg(n)},
                       {"mediaType", type},
                       {"storageKey", QStringLiteral("user-1/gen-%1.png").arg(n)},
                       {"prompt", QStringLiteral("prompt %1").arg(n)},
                       {"modelId", "flux-dev"},
                       {"fileSizeBytes", 1000},
                       {"isPublic", isPublic},
                       {"moderationStatus", status},
                       {"createdAt", "2025-03-07T23:30:00Z"}};
}
} // namespace

// Each test seeds the fake vendor through entries(), opens the real screen, drives it by clicking
// named buttons, and then compares three views of the result: the screen's items, the widgets, and
// the requests the fake server recorded. Seeding has to come before open(), because opening is
// what triggers the first page request.
class TestMyLibraryScreen : public QObject
{
    Q_OBJECT
private:
    // Declaration order matters: members are destroyed in reverse, so the screen goes first, then
    // the installed services, then the fixture that owns the cloud object those services point to.
    // cleanup() keeps the same order explicitly.
    std::unique_ptr<CloudFixture> fx;
    std::optional<ScopedStudioServices> installed;
    std::unique_ptr<MyLibraryScreen> screen;
    // Counts calls of the close callback that open() hands to the screen. init() sets it back to
    // zero because one test object serves all the test functions.
    int closed = 0;

    // A reference to the vendor's own list, not a copy: appending seeds the library, and reading
    // it after an action shows what the service really holds.
    QList<QJsonObject> &entries() { return fx->vendor->library()->entries; }
    // The requests are taken afresh on each call, so wait conditions call this again inside their
    // lambda instead of keeping an earlier result.
    QList<RecordedRequest> pageRequests() const { return fx->server.requests(fx->path("/generations/me")); }
    // Shows a new screen and waits until its first load ends, giving nullptr if it is still
    // loading when the wait runs out. A load that ends in an error also counts as ended, so a
    // non-null result does not mean the list was read; unreadLibraryIsNotEmpty depends on that.
    MyLibraryScreen *open(int width = 1000)
    {
        screen = std::make_unique<MyLibraryScreen>(true, [this] { ++closed; });
        screen->resize(width, 800);
        screen->show();
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }))
            return nullptr;
        return screen.get();
    }
    QString countText() const { return screen->findChild<QLabel *>("count")->text(); }
    // The body is one page of a stack, and its object name tells the state: "libraryGrid",
    // "emptyView" or "errorView".
    QWidget *currentBody() const { return screen->findChild<QStackedWidget *>()->currentWidget(); }
    // Counts by method over the whole server, whatever the path, so a request sent to an
    // unexpected route is counted too.
    int requestsOf(const QByteArray &method) const
    {
        int count = 0;
        for (const auto &request : fx->server.requests())
            count += request.method == method ? 1 : 0;
        return count;
    }
    // Deletes the card of `id` through its button and the confirmation.
    bool deleteThroughTheCard(const QString &id)
    {
        // The card is looked up by id on each call, so no pointer is carried over from an earlier
        // delete, after which the cards may have been rebuilt.
        LibraryCard *card = nullptr;
        for (LibraryCard *candidate : screen->findChildren<LibraryCard *>())
            card = candidate->generation().id == id ? candidate : card;
        if (!card)
            return false;
        QTest::mouseClick(card->findChild<QPushButton *>("delete"), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        if (!ask || !clickNamed(ask, "confirm"))
            return false;
        // Waits until the id has left the screen's items, not just until the dialog closes.
        // Callers can then start another delete or ask for a page knowing this one has been
        // applied.
        return QTest::qWaitFor([&] {
            for (const SavedGeneration &item : screen->items()) {
                if (item.id == id)
                    return false;
            }
            return true;
        });
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so every row starts
    // with an empty set of recorded requests and a new vendor.
    void init()
    {
        fx = std::make_unique<CloudFixture>();
        // Only the cloud service is named; the remaining members of StudioServices take their
        // defaults. The pointer is not owned here, so `fx` must outlive `installed`.
        installed.emplace(StudioServices{.cloud = fx->cloud.get()});
        closed = 0;
    }
    void cleanup()
    {
        // The screen goes first because it works through the installed services, and those point
        // into the fixture. Resetting in another order would leave a living screen or service set
        // with a dangling pointer.
        screen.reset();
        installed.reset();
        fx.reset();
    }

    // The rows pin both ends of the range: 250 px still gives one column, and 1400 and 3000 px
    // both give five, so extra width past that point adds no sixth.
    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("250") << 250 << 1;
        QTest::newRow("560") << 560 << 2;
        QTest::newRow("1400") << 1400 << 5;
        QTest::newRow("3000") << 3000 << 5;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // The width rule is checked on its own first, then through a live screen of that width, so
        // a failure shows whether the rule or its use in the layout is wrong.
        QCOMPARE(MyLibraryScreen::columnsForWidth(width), columns);
        // Six entries are one more than the widest row of five, so even the widest grid has to
        // start a second row.
        entries() << entry(1) << entry(2) << entry(3) << entry(4) << entry(5) << entry(6);
        QVERIFY(open(width));
        QCOMPARE(screen->columnCount(), columns);
    }

    // The four entries cover the badge cases: approved and private, approved and public, waiting
    // for review, and rejected. With 1000 bytes each they total 4000 bytes, which at two decimals
    // of a gigabyte reads 0.00.
    void firstPageShowsCardsAndStorage()
    {
        entries() << entry(1) << entry(2, "video", true) << entry(3, "audio", false, "pending_review")
                  << entry(4, "image", false, "rejected");
        fx->vendor->library()->profile.insert("storageQuotaGB", 10);
        // A real PNG is encoded in memory so that the decoding step can succeed. Its key must
        // equal the storageKey of entry(1), which is the only record given a picture here.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        fx->vendor->library()->media.insert("user-1/gen-1.png", png);
        QVERIFY(open());
        QCOMPARE(countText(), QStringLiteral("4 items"));
        QCOMPARE(screen->findChild<QLabel *>("storageText")->text(), QStringLiteral("Storage: 0.00 GB / 10 GB"));
        const auto cards = screen->findChildren<LibraryCard *>();
        QCOMPARE(cards.size(), 4);
        QStringList badges;
        // The moderation state takes precedence over visibility: the rejected and the pending
        // entries are both private, yet their badges read "Rejected" and "In Review".
        for (const SavedGeneration &item : screen->items())
            badges << LibraryCard::badgeLabel(item);
        QCOMPARE(badges, (QStringList{"Rejected", "In Review", "Public", "Private"})); // newest first
        // The time is 23:30 UTC on 7 March. Half an hour later it is 8 March, so converting to a
        // local zone ahead of UTC would show 3/8/2025 instead.
        QCOMPARE(LibraryCard::dateText(screen->items().first().createdAt), QStringLiteral("3/7/2025"));
        // The publish button follows the state: disabled when rejected, enabled but labelled
        // "Pending" during review, and replaced by the link button once public. isVisibleTo(card)
        // asks only about the button within its card, so it does not depend on the windows above
        // being shown.
        for (LibraryCard *card : cards) {
            auto *publish = card->findChild<QPushButton *>("publish");
            if (card->generation().moderationStatus == "rejected")
                QVERIFY(!publish->isEnabled());
            if (card->generation().moderationStatus == "pending_review") {
                QCOMPARE(publish->text(), QStringLiteral("Pending"));
                QVERIFY(publish->isEnabled());
            }
            if (card->generation().isPublic) {
                QVERIFY(card->findChild<QPushButton *>("link")->isVisibleTo(card));
                QVERIFY(!publish->isVisibleTo(card));
            }
        }
        // The image card's picture is fetched, decoded and kept.
        const QUrl pictureUrl = screen->items().last().publicUrl();
        QVERIFY(QTest::qWaitFor([&] { return RemotePictureCache::instance()->contains(pictureUrl); }));
        // Picture addresses come from service data, so the cache has to turn down local files and
        // inline data by their scheme.
        QVERIFY(!RemotePictureCache::isLoadable(QUrl("file:///etc/passwd")));
        QVERIFY(!RemotePictureCache::isLoadable(QUrl("data:image/png;base64,AAAA")));
        // The close button does not destroy the screen itself; it calls the callback given in
        // open(), which here only counts.
        QTest::mouseClick(screen->findChild<QAbstractButton *>("closeLibrary"), Qt::LeftButton);
        QCOMPARE(closed, 1);
    }

    void filters()
    {
        entries() << entry(1) << entry(2, "video");
        QVERIFY(open());
        // Opening costs exactly one page request, and "All" is expressed by leaving mediaType out
        // of the query, not by sending a value for it. The later counts of 2 and 3 build on this
        // one.
        QCOMPARE(pageRequests().size(), 1);
        QVERIFY(!pageRequests().last().query.hasQueryItem("mediaType"));
        QVERIFY(clickNamed(screen.get(), "chip-All")); // the selected chip: nothing
        QTest::qWait(50);                              // deliberate: the selected chip asks for nothing
        QCOMPARE(pageRequests().size(), 1);
        QVERIFY(clickNamed(screen.get(), "chip-Video"));
        // The chosen chip takes its raised look over 180 ms, the one before lets it go.
        auto *video = screen->findChild<LibraryFilterChip *>("chip-Video");
        auto *all = screen->findChild<LibraryFilterChip *>("chip-All");
        QVERIFY(video->isSelected() && !all->isSelected());
        // The target changes at once with the click, while the value moves there over the
        // animation. That is why targets are compared directly here and values are waited for
        // further down.
        QCOMPARE(video->highlight()->target(), 1.0);
        QCOMPARE(all->highlight()->target(), 0.0);
        QCOMPARE(video->highlight()->duration(), LibraryFilterChip::changeMs);
        // Both conditions are needed: the server records the request before its answer has been
        // applied, so the count alone could pass while the old list is still shown.
        QVERIFY(QTest::qWaitFor([&] { return pageRequests().size() == 2 && !screen->isLoading(); }));
        QVERIFY(
            QTest::qWaitFor([&] { return video->highlight()->value() == 1.0 && all->highlight()->value() == 0.0; }));
        QCOMPARE(pageRequests().last().query.queryItemValue("mediaType"), QStringLiteral("video"));
        // Changing the filter starts again from page 1, and the answer replaces the list: of the
        // two entries only the video is left.
        QCOMPARE(pageRequests().last().query.queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(screen->items().size(), 1);
        QVERIFY(clickNamed(screen.get(), "chip-All"));
        QVERIFY(QTest::qWaitFor([&] { return pageRequests().size() == 3 && !screen->isLoading(); }));
        QVERIFY(!pageRequests().last().query.hasQueryItem("mediaType"));
        QCOMPARE(screen->items().size(), 2);
    }

    // Two first-page loads overlap and the older one answers last. The screen must keep the result
    // of the newer choice, whatever order the answers arrive in.
    void latestFirstPageWins()
    {
        entries() << entry(1) << entry(2, "video");
        // This handler stands in for the vendor's own answer so that the delay can depend on the
        // filter. The two answers differ in size, two items for "All" and one for "Video", which
        // makes a wrong winner visible.
        fx->server.on("GET", fx->path("/generations/me"), [this](const RecordedRequest &request) {
            const QString type = request.query.queryItemValue("mediaType");
            QJsonArray items;
            for (const auto &e : entries())
                if (type.isEmpty() || e.value("mediaType").toString() == type)
                    items << e;
            ScriptedResponse r = ScriptedResponse::json(
                200,
                QJsonObject{{"data", items},
                            {"pagination", QJsonObject{{"page", 1}, {"total", items.size()}, {"hasMore", false}}}});
            r.delayMs = type.isEmpty() ? 400 : 0; // "All" answers slowly
            return r;
        });
        // open() is not used because it waits for the first load to end, and here that load must
        // still be running when the filter changes.
        screen = std::make_unique<MyLibraryScreen>(true, [] {});
        screen->resize(900, 700);
        screen->show();
        // The "All" request has to reach the server before the chip is clicked; otherwise the two
        // loads might not overlap and the test would prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return pageRequests().size() == 1; }));
        QVERIFY(clickNamed(screen.get(), "chip-Video"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }));
        // The wait of 450 ms is longer than the 400 ms delay, so the slow answer falls due before
        // the checks below. Two items afterwards would mean it had overwritten the filtered list.
        QTest::qWait(450); // deliberate: the slow "All" page arrives and is dropped
        QCOMPARE(screen->selectedFilter(), QStringLiteral("Video"));
        QCOMPARE(screen->items().size(), 1);
        QCOMPARE(screen->items().first().mediaType, QStringLiteral("video"));
    }

    // With 30 entries the first page brings 24 and the second the remaining 6, after which there
    // is nothing more and the button is hidden.
    void paging()
    {
        for (int i = 1; i <= 30; ++i)
            entries() << entry(i);
        QVERIFY(open());
        QCOMPARE(screen->items().size(), 24);
        QVERIFY(screen->hasMore());
        auto *more = screen->findChild<QPushButton *>("loadMore");
        QVERIFY(more->isVisible());
        QCOMPARE(more->text(), QStringLiteral("Load More Generations"));
        QTest::mouseClick(more, Qt::LeftButton);
        // Read straight after the click with no wait in between: the button must change its text
        // and be disabled at once, so a quick second click cannot ask for the same page again.
        QCOMPARE(more->text(), QStringLiteral("Loading..."));
        QVERIFY(!more->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoadingMore(); }));
        QCOMPARE(screen->items().size(), 30);
        QCOMPARE(pageRequests().last().query.queryItemValue("page"), QStringLiteral("2"));
        QVERIFY(!screen->hasMore());
        QVERIFY(!more->isVisible());
    }

    // Pages after a removal here neither skip nor repeat an item: the service's later
    // items moved forward by as many places as were removed.
    void pagingAfterDeletes_data()
    {
        // The first page holds gen-30 down to gen-7, so the deleted ids are all on it, including
        // both ends. After the three deletes 21 of its items remain, and the service's first 24
        // now run on through gen-6, gen-5 and gen-4. Simply asking for page 2 would start at gen-3
        // and skip those three.
        QTest::addColumn<QStringList>("deleted");
        QTest::newRow("none") << QStringList();
        QTest::newRow("one") << QStringList{"gen-25"};
        QTest::newRow("three") << QStringList{"gen-30", "gen-7", "gen-18"};
    }
    void pagingAfterDeletes()
    {
        QFETCH(QStringList, deleted);
        for (int i = 1; i <= 30; ++i)
            entries() << entry(i);
        QVERIFY(open());
        QCOMPARE(screen->items().size(), 24);
        // The deletes run one after another, each applied before the next starts, and paging
        // begins only after the last.
        for (const QString &id : deleted)
            QVERIFY(deleteThroughTheCard(id));
        QVERIFY(clickNamed(screen.get(), "loadMore"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoadingMore(); }));
        QStringList shown;
        for (const SavedGeneration &item : screen->items())
            shown << item.id;
        // Every saved generation once, in the service's order (newest first).
        QStringList expected;
        for (int i = 30; i >= 1; --i) {
            if (!deleted.contains(QStringLiteral("gen-%1").arg(i)))
                expected << QStringLiteral("gen-%1").arg(i);
        }
        // Comparing the whole ordered list catches a skipped item, a repeated one and a wrong
        // order alike, which a count could not. For the row "three" it holds 27 ids.
        QCOMPARE(shown, expected);
        QCOMPARE(countText(), QStringLiteral("%1 items").arg(expected.size()));
        QVERIFY(!screen->hasMore());
        QVERIFY(!screen->findChild<QPushButton *>("loadMore")->isVisible());
    }

    // A card takes no action while its request runs: a second press of Delete while the
    // first DELETE waits sends nothing.
    void cardIsBusyWhileItsRequestRuns()
    {
        entries() << entry(1) << entry(2);
        QVERIFY(open());
        // The stalled reply keeps the DELETE unanswered until answerStalled() is called, which
        // holds the card in its busy state for as long as the checks need.
        fx->server.reply("DELETE", fx->path("/generations/*"), ScriptedResponse::stall());
        LibraryCard *card = nullptr;
        for (LibraryCard *candidate : screen->findChildren<LibraryCard *>())
            card = candidate->generation().id == "gen-1" ? candidate : card;
        QVERIFY(card);
        auto *remove = card->findChild<QPushButton *>("delete");
        QTest::mouseClick(remove, Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        QVERIFY(clickNamed(ask, "confirm"));
        QTRY_COMPARE(requestsOf("DELETE"), 1);
        QVERIFY(card->isBusy());
        QVERIFY(!remove->isEnabled());
        // A second press, and the handler asked again directly: no question, no request.
        QTest::mouseClick(remove, Qt::LeftButton);
        // Qt delivers no click to a disabled button, so the press above tests only the button.
        // Calling the handler directly tests its own check for a card that is already busy.
        startDetached(screen->_handleDelete(card->generation()), "TestMyLibraryScreen", "Deleting");
        QTest::qWait(50); // deliberate: no second question opens
        // If a second question did open, it is confirmed here so that its request would be sent
        // and show up in the count below. The first dialog may still exist as a hidden child,
        // hence the visibility test.
        for (ConfirmDialog *again : screen->window()->findChildren<ConfirmDialog *>()) {
            if (again->isVisible())
                clickNamed(again, "confirm");
        }
        QTest::qWait(50); // deliberate: no second request
        QCOMPARE(requestsOf("DELETE"), 1);
        // The other card stays usable.
        for (LibraryCard *other : screen->findChildren<LibraryCard *>()) {
            if (other != card)
                QVERIFY(!other->isBusy());
        }
        // The return value is the number of held requests that were answered; 1 confirms again
        // that no second DELETE was waiting. Only now may the item leave the list.
        QCOMPARE(fx->server.answerStalled(ScriptedResponse::json(200, QJsonObject{{"success", true}})), 1);
        QTRY_COMPARE(screen->items().size(), 1);
        QCOMPARE(requestsOf("DELETE"), 1);
    }

    void failedNextPageEndsPaging()
    {
        for (int i = 1; i <= 30; ++i)
            entries() << entry(i);
        QVERIFY(open());
        // The failure is set up after open(), so the first page loads normally and only the next
        // one gets the 500. The 24 items stay, and paging stops instead of offering the button
        // again.
        fx->reply("GET", "/generations/me", scripted(500, "{}"));
        QVERIFY(clickNamed(screen.get(), "loadMore"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoadingMore(); }));
        QCOMPARE(screen->items().size(), 24);
        QVERIFY(!screen->hasMore());
        QVERIFY(!screen->findChild<QPushButton *>("loadMore")->isVisible());
    }

    void deletingTheLastItem()
    {
        entries() << entry(1);
        QVERIFY(open());
        auto *card = screen->findChild<LibraryCard *>();
        QVERIFY(card);
        QTest::mouseClick(card->findChild<QPushButton *>("delete"), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        // The accessible name is checked because it is what a screen reader announces for a step
        // that cannot be undone.
        QCOMPARE(ask->confirmButton()->accessibleName(), QStringLiteral("Permanently Delete"));
        QVERIFY(clickNamed(ask, "confirm"));
        QVERIFY(QTest::qWaitFor([&] { return screen->items().isEmpty(); }));
        QCOMPARE(countText(), QStringLiteral("0 items"));
        // Removing the last item must switch the body from the grid to the empty view without a
        // reload, and the vendor's list is checked as well, so the item is gone on both sides.
        QCOMPARE(currentBody()->objectName(), QStringLiteral("emptyView"));
        QVERIFY(entries().isEmpty());
        // The notice is waited for separately, since the items may already be empty a moment
        // before it appears.
        QVERIFY(QTest::qWaitFor([&] {
            return BottomNotice::currentText(screen.get()) == QStringLiteral("Generation deleted and storage freed.");
        }));
    }

    void cancelledDeleteKeepsTheItem()
    {
        entries() << entry(1);
        QVERIFY(open());
        QTest::mouseClick(screen->findChild<LibraryCard *>()->findChild<QPushButton *>("delete"), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        // Dismissing the dialog by clicking beside it must count as a refusal: the item stays and
        // no DELETE is sent.
        clickOutside(ask);
        QTest::qWait(50); // deliberate: nothing is deleted
        QCOMPARE(screen->items().size(), 1);
        for (const auto &request : fx->server.requests())
            QVERIFY(request.method != "DELETE");
    }

    void unpublish()
    {
        entries() << entry(1, "image", true);
        QVERIFY(open());
        auto *card = screen->findChild<LibraryCard *>();
        QTest::mouseClick(card->findChild<QPushButton *>("unpublish"), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        QVERIFY(clickNamed(ask, "confirm"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->items().first().isPublic; }));
        QCOMPARE(LibraryCard::badgeLabel(screen->items().first()), QStringLiteral("Private"));
        // `card` was fetched before the action and is used again here, so this relies on the card
        // being updated in place. If unpublishing rebuilt the cards, the pointer would dangle.
        QCOMPARE(card->findChild<QPushButton *>("publish")->text(), QStringLiteral("Publish"));
        QCOMPARE(BottomNotice::currentText(screen.get()), QStringLiteral("Unpublished from Community Gallery"));
    }

    // An unpublish whose answer is lost, late or a gateway's 502 has an unknown outcome:
    // the entry is read again, and the card shows what the service holds; a refusal says
    // so. The request is sent once.
    void unpublishWithALostAnswer_data()
    {
        // Values from zero up are FakeHttpServer::Loss members, and the two negative codes pick
        // scripted replies instead. In the dropped, late and "made" rows the service did carry out
        // the unpublish and only the answer went missing, so they end with the normal success
        // notice.
        QTest::addColumn<int>("loss"); // -1: a refusal (400), -2: a 502 page, nothing done
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<bool>("isPublic"); // at the service afterwards
        QTest::addColumn<QString>("notice");
        using L = FakeHttpServer::Loss;
        const QString done = QStringLiteral("Unpublished from Community Gallery");
        QTest::newRow("dropped") << int(L::dropped) << false << false << done;
        QTest::newRow("late") << int(L::late) << false << false << done;
        QTest::newRow("502 page, made") << int(L::gateway) << false << false << done;
        QTest::newRow("502 page, not made")
            << -2 << false << true
            << "The answer to the unpublish was lost, and the creation is still public. You can unpublish it again.";
        QTest::newRow("refused") << -1 << false << true
                                 << "Could not unpublish: the service refused. Please try again.";
        QTest::newRow("dropped, library unreadable")
            << int(L::dropped) << true << false
            << "The answer to the unpublish was lost and your library could not be read: it may be private already. "
               "Refresh the library before trying again.";
    }
    void unpublishWithALostAnswer()
    {
        QFETCH(int, loss);
        QFETCH(bool, listFails);
        QFETCH(bool, isPublic);
        QFETCH(QString, notice);
        entries() << entry(1, "image", true);
        QVERIFY(open());
        // The options are changed after open(), so the first page is still read with the fixture's
        // ordinary settings.
        CloudApiService::Options options = fx->cloud->options();
        options.rest = 300ms;
        fx->cloud->setOptions(options);
        const QString route = fx->path("/generations/gen-1/unpublish");
        if (loss >= 0)
            fx->server.loseAnswers("POST", route, FakeHttpServer::Loss(loss), 900);
        else if (loss == -1)
            fx->server.reply("POST", route, FakeVendorCloud::message(400, "No"));
        else
            fx->server.reply("POST", route, scripted(502, "<html>502</html>", "text/html"));
        // Set up only after the first load, so the screen has a list to fall back on and just the
        // reading that follows the lost answer fails.
        if (listFails)
            fx->server.loseAnswers("GET", fx->path("/generations/me"), FakeHttpServer::Loss::dropped);
        auto *card = screen->findChild<LibraryCard *>();
        QTest::mouseClick(card->findChild<QPushButton *>("unpublish"), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        QVERIFY(clickNamed(ask, "confirm"));
        QTRY_COMPARE(BottomNotice::currentText(screen.get()), notice);
        // One recorded request shows that the unpublish was not repeated automatically, even when
        // its outcome was unknown.
        QCOMPARE(fx->server.count(route), 1);
        QCOMPARE(entries().first().value("isPublic").toBool(), isPublic);
        // The card shows the service's state, or, unknown, the last one read.
        QCOMPARE(screen->items().first().isPublic, isPublic || listFails);
    }

    void closedWhileTheActionRuns_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::newRow("delete") << "delete"
                                << "DELETE";
        QTest::newRow("unpublish") << "unpublish"
                                   << "POST";
    }
    void closedWhileTheActionRuns()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        // The entry is public so that the unpublish button applies to it; the delete row works
        // with the same entry.
        entries() << entry(1, "image", true);
        QVERIFY(open());
        fx->server.reply(method.toUtf8(), fx->path("/generations/*"), ScriptedResponse::stall());
        QTest::mouseClick(screen->findChild<LibraryCard *>()->findChild<QPushButton *>(button), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        QVERIFY(clickNamed(ask, "confirm"));
        // The screen must not be destroyed before the request has reached the server, or there
        // would be no answer in flight to test against.
        const auto sent = [&] {
            for (const auto &request : fx->server.requests()) {
                if (request.method == method.toUtf8())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(sent());
        // The page goes away before the answer comes; the late answer touches nothing.
        screen.reset();
        QCOMPARE(fx->server.answerStalled(ScriptedResponse::json(200, QJsonObject{{"success", true}})), 1);
        QTest::qWait(50); // deliberate: the late answer arrives for nobody
    }

    // The empty view's text wraps onto as many lines as it needs, at any width of the
    // screen: none is cut off.
    void emptyTextShowsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("its own width") << 470;
        QTest::newRow("narrow") << 320;
    }
    void emptyTextShowsWhole()
    {
        QFETCH(int, width);
        QVERIFY(open());
        QCOMPARE(currentBody()->objectName(), QStringLiteral("emptyView"));
        screen->resize(width, 700);
        // Resizing only posts the layout request. Sending it now makes the label take its new
        // geometry before its height is read; otherwise the old size could be measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QLabel *text = nullptr;
        for (QLabel *label : currentBody()->findChildren<QLabel *>())
            text = label->text().startsWith(QStringLiteral("When generating")) ? label : text;
        QVERIFY(text);
        // heightForWidth() gives the height the wrapped text needs at the label's present width,
        // so a smaller real height means that lines are cut off.
        QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1 px high, its text needs %2 at %3 px")
                                .arg(text->height())
                                .arg(text->heightForWidth(text->width()))
                                .arg(text->width())));
        // However wide the screen is, the text column stays within 460 px; the 1100 px row is the
        // one that tests this cap.
        QVERIFY(text->width() <= 460);
    }

    // A prompt of a megabyte from the service, as one unbroken word, as line feeds or as
    // many short words: the page opens, refreshes and asks to delete the card while the
    // loop keeps answering, and the card shows two lines cut with an ellipsis.
    void hugePromptKeepsTheLoopAnswering_data()
    {
        // The three shapes strain text layout differently: no place to break, a million line
        // breaks, and a third of a million words (333,334 times 3 characters makes 1,000,002).
        QTest::addColumn<QString>("prompt");
        QTest::newRow("one unbroken word") << QString(1'000'000, QLatin1Char('x'));
        QTest::newRow("line feeds") << QString(1'000'000, QLatin1Char('\n'));
        QTest::newRow("short words") << QStringLiteral("ab ").repeated(333'334);
    }
    void hugePromptKeepsTheLoopAnswering()
    {
        QFETCH(QString, prompt);
        QJsonObject huge = entry(1);
        huge.insert("prompt", prompt);
        entries() << huge << entry(2);
        // Created before open() so that the longest gap it reports covers the first load, the
        // refresh and the dialog.
        LoopProbe probe;
        QVERIFY(open());
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QCOMPARE(screen->findChildren<LibraryCard *>().size(), 2);
        QCOMPARE(screen->items().last().prompt.size(), prompt.size()); // the record keeps it whole
        QVERIFY(clickNamed(screen.get(), "refresh"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }));
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // Looked up only after the refresh, because a refresh may replace the cards and leave an
        // earlier pointer dangling.
        LibraryCard *card = nullptr;
        for (LibraryCard *candidate : screen->findChildren<LibraryCard *>())
            card = candidate->generation().id == QLatin1String("gen-1") ? candidate : card;
        QVERIFY(card);
        auto *shown = card->findChild<ClampedText *>("prompt");
        QVERIFY(shown);
        // The widget must be given a shortened text: laying out the whole megabyte is what would
        // hold up the loop, even if only two lines were painted.
        QVERIFY(shown->text().size() < 10'000);
        QVERIFY(shown->isClamped());
        // A reference widget with exactly two short lines in the same font gives the expected
        // height, so the check holds for any font or platform metrics.
        ClampedText twoLines(QStringLiteral("a\nb"));
        twoLines.setFont(shown->font());
        QCOMPARE(shown->heightForWidth(shown->width()), twoLines.heightForWidth(shown->width()));
        QTest::mouseClick(card->findChild<QPushButton *>("delete"), Qt::LeftButton);
        auto *ask = waitForDialog<ConfirmDialog>();
        QVERIFY(ask);
        QVERIFY(QTest::qWaitForWindowExposed(ask));
        // The confirmation quotes the prompt too, so its note needs the same shortening. Waiting
        // for the dialog to be exposed first brings its layout into the measured time.
        QVERIFY(ask->findChild<ClampedText *>("note")->text().size() < 10'000);
        QVERIFY(clickNamed(ask, "cancel"));
        QTest::qWait(20); // deliberate: a few turns for the probe to fire after the last paint
        QVERIFY2(probe.longestGapMs() < 1000,
                 qPrintable(QStringLiteral("the loop stalled %1 ms").arg(probe.longestGapMs())));
    }

    void copyLinkAndFailedFirstPage()
    {
        entries() << entry(7, "image", true);
        QVERIFY(open());
        QTest::mouseClick(screen->findChild<LibraryCard *>()->findChild<QPushButton *>("link"), Qt::LeftButton);
        QVERIFY(BottomNotice::currentText(screen.get()).startsWith("Web Gallery URL copied: "));
        QVERIFY(BottomNotice::currentText(screen.get()).endsWith("/gallery/gen-7"));
        // A refresh that fails keeps the list it had, and says so.
        fx->reply("GET", "/generations/me", scripted(500, "{}"));
        QVERIFY(clickNamed(screen.get(), "refresh"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }));
        QCOMPARE(currentBody()->objectName(), QStringLiteral("libraryGrid"));
        QCOMPARE(screen->items().size(), 1);
        QCOMPARE(countText(), QStringLiteral("1 items · could not refresh: the last list read"));
    }

    // A library that cannot be read is unknown, never "No saved generations yet": the
    // error view says so, and its Try Again shows the library once it can be read.
    void unreadLibraryIsNotEmpty_data()
    {
        // Four ways in which a list can fail to arrive: a gateway page, a broken connection, an
        // answer with the wrong types, and a refused sign-in. All must lead to the same error
        // view.
        QTest::addColumn<int>("loss");
        using L = FakeHttpServer::Loss;
        QTest::newRow("502 page") << int(L::gateway);
        QTest::newRow("connection dropped") << int(L::dropped);
        QTest::newRow("wrong types") << int(L::wrongTypes);
        QTest::newRow("two 401s") << int(L::unauthorised);
    }
    void unreadLibraryIsNotEmpty()
    {
        QFETCH(int, loss);
        entries() << entry(1) << entry(2);
        // Set up before open(), so no list has ever been read and there is nothing older to fall
        // back on.
        fx->server.loseAnswers("GET", fx->path("/generations/me"), FakeHttpServer::Loss(loss));
        QVERIFY(open());
        QCOMPARE(currentBody()->objectName(), QStringLiteral("errorView"));
        QVERIFY(screen->errorText() && screen->errorText()->startsWith("Failed to load library: "));
        QVERIFY(screen->findChild<QLabel *>("errorText")->isVisible());
        // The cause is removed before the click, so Try Again has to send a new request and leave
        // the error view by itself once the two entries arrive.
        fx->server.clearLosses();
        QVERIFY(clickNamed(screen.get(), "tryAgain"));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading() && screen->items().size() == 2; }));
        QCOMPARE(currentBody()->objectName(), QStringLiteral("libraryGrid"));
        QCOMPARE(countText(), QStringLiteral("2 items"));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc include
// after it is needed because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestMyLibraryScreen)
#include "tst_my_library_screen.moc"
