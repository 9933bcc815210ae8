// The adapter dialog against the fake engine: listing, the offline message, loading by path
// and name and the built-in adapter, unloading, rescaling with a value that survives a
// refresh, its size in the window, and answers that land after it closed.
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <QCoro/QCoroTask>

#include "fixtures/engine_dialog_fixture.h"
#include "services/engine/api_service.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/loopback_port.h"
#include "theme/taverin_theme.h"
#include "widgets/composer/lora_manager_dialog.h"

using namespace std::chrono_literals;

namespace {

// These paths serve twice: to script the fake engine's answers and to count or read back the
// requests it received. The list is answered on GET, the three others on POST.
const QString kList = QStringLiteral("/loras");
const QString kLoad = QStringLiteral("/loras/load");
const QString kUnload = QStringLiteral("/loras/unload");
const QString kScale = QStringLiteral("/loras/scale");

// Builds the body the fake engine returns for the adapter list. The adapters are keyed by name, so
// a repeated name would overwrite the earlier entry, and an empty argument gives an "active_loras"
// object with nothing in it rather than a missing key.
QJsonObject adapters(const QList<std::pair<QString, double>> &entries)
{
    QJsonObject active;
    for (const auto &[name, weight] : entries)
        active.insert(name, QJsonObject{{"path", "/models/loras/" + name + ".safetensors"}, {"weight", weight}});
    return {{"active_loras", active}};
}

} // namespace

// Qt Test runs the private slots as tests, pairing each one with the _data slot of the same name
// where there is one. The private helpers above the slots are not run as tests.
class TestLoraManagerDialog : public QObject
{
    Q_OBJECT
private:
    // Rebuilt by init() and dropped by cleanup() around every test and every data row, so request
    // counts start from zero and no scripted answer carries over to the next row.
    std::unique_ptr<EngineDialogFixture> fx;

    // Returns without running the event loop, so a test can look at the loading state before an
    // answer to the opening list request has been handled.
    LoraManagerDialog *open()
    {
        auto *dialog = new LoraManagerDialog(fx->api.get(), fx->window.get());
        dialog->open();
        return dialog;
    }

    // Waits up to five seconds for the opening list read to end, whether it succeeded or failed.
    // QVERIFY cannot be used here because it returns without a value, so a timeout is reported as
    // nullptr and callers must verify the pointer before using it.
    LoraManagerDialog *openLoaded()
    {
        LoraManagerDialog *dialog = open();
        if (!QTest::qWaitFor([dialog] { return !dialog->isLoading(); }, 5000))
            return nullptr;
        return dialog;
    }

    // Has to be called before the action that triggers the list read. Tests call it once ahead of
    // opening for the first listing, and again later to decide what the next refresh will find.
    void serveList(const QJsonObject &body, int delayMs = 0)
    {
        ScriptedResponse response = ScriptedResponse::json(200, body);
        response.delayMs = delayMs;
        fx->engine.reply("GET", kList, response);
    }

private slots:
    void init() { fx = std::make_unique<EngineDialogFixture>(); }

    void cleanup() { fx.reset(); }

    // Together the rows ask for a match on "add-detail" anywhere in a name, ignoring case:
    // "my_add-detail_v2" counts, while "add_detail" with an underscore and the reversed
    // "detail-add" do not.
    void knownLoaded_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("exact") << QStringList{"add-detail-xl"} << true;
        QTest::newRow("capitals") << QStringList{"Style", "ADD-DETAIL-XL"} << true;
        QTest::newRow("inside a name") << QStringList{"my_add-detail_v2"} << true;
        QTest::newRow("other adapters") << QStringList{"add_detail", "detail-add"} << false;
    }
    // Checks the rule twice with the same names, first through the static function on a hand-made
    // map, then through the dialog fed by the engine's list, where the check mark and the load
    // button must exclude each other.
    void knownLoaded()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, loaded);
        LoraMap active;
        QList<std::pair<QString, double>> entries;
        for (const QString &name : names) {
            // A default LoraInfo is enough, since the expected result depends on the names alone.
            active.insert(name, LoraInfo{});
            entries.append({name, 0.8});
        }
        QCOMPARE(LoraManagerDialog::_isKnownLoaded(active), loaded);
        serveList(adapters(entries));
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        // isVisibleTo() asks whether the widget would show if the dialog did, so the result does
        // not depend on whether the dialog itself is on screen.
        QCOMPARE(dialog->knownCheck()->isVisibleTo(dialog), loaded);
        QCOMPARE(dialog->knownLoadButton()->isVisibleTo(dialog), !loaded);
        // Ties the built-in adapter's id to the text the name rows are built around; a different
        // id would leave those rows testing the wrong adapter.
        QVERIFY(LoraManagerDialog::builtInAdapters().first().id.contains("add-detail"));
    }

    void offlineAtOpening()
    {
        // The address must change before open(), because the dialog reads the list as it opens. An
        // unused local port makes the request fail without any answer.
        fx->address->setState(EngineAddress::onlyLocal(loopbackOrigin(unusedLoopbackPort())));
        LoraManagerDialog *dialog = open();
        QVERIFY(dialog->isLoading());
        QVERIFY(!dialog->refreshButton()->isEnabled());
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(dialog->errorMessage(), std::optional<QString>("Engine offline — start your tunnel, then Refresh."));
        QVERIFY(dialog->errorLabel()->isVisibleTo(dialog));
        QCOMPARE(dialog->titleText(), QStringLiteral("LoRA style packs (0)"));
        QVERIFY(!dialog->unloadButton()->isEnabled());
        QVERIFY(dialog->emptyLabel()->isVisibleTo(dialog));
        QVERIFY(dialog->refreshButton()->isEnabled());
        // Refresh retries; with the engine back the message goes.
        fx->address->setState(EngineAddress::onlyLocal(fx->engine.origin().toString()));
        serveList(adapters({{"style", 0.7}}));
        dialog->refreshButton()->click();
        // This wait relies on the click marking the dialog as loading before it returns. Otherwise
        // it would pass at once and the checks below would see the state from before the refresh.
        QTRY_VERIFY(!dialog->isLoading());
        QVERIFY(!dialog->errorMessage());
        QCOMPARE(dialog->titleText(), QStringLiteral("LoRA style packs (1)"));
    }

    void listsTheActiveAdapters()
    {
        serveList(adapters({{"watercolor", 0.65}, {"add-detail-xl", 1.2}}), 100);
        LoraManagerDialog *dialog = open();
        QVERIFY(dialog->isLoading());
        QTRY_VERIFY(!dialog->isLoading());
        // Rows are expected in name order, not in the order given to adapters().
        QCOMPARE(dialog->rowNames(), (QStringList{"add-detail-xl", "watercolor"}));
        QCOMPARE(dialog->titleText(), QStringLiteral("LoRA style packs (2)"));
        // One slider step is 0.05, so a weight of 0.65 sits at 0.65 / 0.05 = 13, and the maximum
        // of 40 steps checked below stands for a weight of 2.0.
        QCOMPARE(dialog->scaleSlider("watercolor")->value(), 13);
        QCOMPARE(dialog->shownScale("watercolor"), 0.65);
        QCOMPARE(dialog->scaleSlider("add-detail-xl")->maximum(), 40);
        QVERIFY(!dialog->emptyLabel()->isVisibleTo(dialog));
        QVERIFY(dialog->unloadButton()->isEnabled());
        // An adapter list the engine cannot give: empty, without a message.
        fx->engine.replyJson("GET", kList, 500, {{"detail", "boom"}});
        // Status 500 is still an answer from a reachable engine, which is why no message is
        // expected here, unlike the failed connection in offlineAtOpening().
        dialog->refreshButton()->click();
        QTRY_VERIFY(!dialog->isLoading());
        QVERIFY(dialog->rowNames().isEmpty());
        QVERIFY(!dialog->errorMessage());
        QVERIFY(dialog->emptyLabel()->isVisibleTo(dialog));
    }

    // The request a load sends: trimmed path, a name only when one is typed, the weight.
    void loadSendsTheConfig_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("weightTicks");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("path only") << "  /loras/a.safetensors "
                                   << "" << 16 << QJsonObject{{"path_or_id", "/loras/a.safetensors"}, {"weight", 0.8}};
        QTest::newRow("blank name") << "user/repo"
                                    << "   " << 16 << QJsonObject{{"path_or_id", "user/repo"}, {"weight", 0.8}};
        QTest::newRow("name and weight") << "user/repo"
                                         << " mine " << 25
                                         << QJsonObject{{"path_or_id", "user/repo"},
                                                        {"adapter_name", "mine"},
                                                        {"weight", 1.25}};
    }
    // Follows a load from the typed fields to the request body, then to the list read that comes
    // after it. The fields must be empty again once the load has succeeded.
    void loadSendsTheConfig()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, weightTicks);
        QFETCH(QJsonObject, body);
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        dialog->pathField()->setText(path);
        dialog->nameField()->setText(name);
        dialog->weightSlider()->setValue(weightTicks);
        // The slider holds whole steps and the weight is derived from them: 16 gives 0.8 and 25
        // gives 1.25, the values expected in the bodies.
        QCOMPARE(dialog->weight(), weightTicks * 0.05);
        // Opening has already read the list, so the count is taken now and the test waits for it
        // to grow. Waiting for isLoading() alone could pass before the read that follows the load
        // has begun.
        const int lists = fx->engine.count(kList);
        serveList(adapters({{"mine", 1.25}}));
        dialog->loadButton()->click();
        QTRY_COMPARE(fx->engine.count(kLoad), 1);
        QTRY_VERIFY(fx->engine.count(kList) > lists && !dialog->isLoading());
        // Whole objects are compared, so an "adapter_name" key sent for a missing or blank name
        // fails the first two rows.
        QCOMPARE(fx->engine.requests(kLoad).first().json(), body);
        QVERIFY(dialog->pathField()->text().isEmpty());
        QVERIFY(dialog->nameField()->text().isEmpty());
        // The row comes from the list served above, not from what was typed, so "mine" is expected
        // even in the rows that send no name.
        QCOMPARE(dialog->rowNames(), QStringList{"mine"});
        QVERIFY(!dialog->isBusy());
    }

    void blankPathSendsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   \t ";
    }
    void blankPathSendsNothing()
    {
        QFETCH(QString, path);
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        dialog->pathField()->setText(path);
        dialog->nameField()->setText("name");
        dialog->loadButton()->click();
        QTest::qWait(50); // deliberate: no request goes out
        QCOMPARE(fx->engine.count(kLoad), 0);
        QVERIFY(!dialog->isBusy());
        QVERIFY(!dialog->errorMessage());
        // The name stays, whereas a successful load clears both fields, so this also shows that
        // the click was not treated as a load.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("name"));
    }

    // A refused load keeps what was typed; while a load runs only the load buttons rest.
    void refusedLoadAndBusy()
    {
        serveList(adapters({{"style", 0.8}}));
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        ScriptedResponse refused = ScriptedResponse::json(500, QJsonObject{{"detail", "no such repo"}});
        refused.delayMs = 150;
        fx->engine.reply("POST", kLoad, refused);
        dialog->pathField()->setText("user/missing");
        dialog->nameField()->setText("x");
        dialog->loadButton()->click();
        // No events run between the click and these checks, so the busy state and the disabled
        // buttons must be set within the click itself.
        QVERIFY(dialog->isBusy());
        QVERIFY(!dialog->loadButton()->isEnabled());
        QVERIFY(!dialog->knownLoadButton()->isEnabled());
        QVERIFY(dialog->unloadButton()->isEnabled());
        QVERIFY(dialog->scaleSlider("style")->isEnabled());
        QVERIFY(dialog->refreshButton()->isEnabled());
        QTRY_VERIFY(!dialog->isBusy());
        QCOMPARE(dialog->errorMessage(), std::optional<QString>("Load failed. Check the path or HF id."));
        QCOMPARE(dialog->pathField()->text(), QStringLiteral("user/missing"));
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("x"));
        QVERIFY(dialog->loadButton()->isEnabled());
    }

    void loadTheBuiltInAdapter()
    {
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        QVERIFY(dialog->knownLoadButton()->isVisibleTo(dialog));
        // The name typed here must not reach the request: the body compared at the end has no
        // "adapter_name". The weight slider does apply, and 20 steps give the 1.0 expected there.
        dialog->nameField()->setText("typed before");
        dialog->weightSlider()->setValue(20);
        serveList(adapters({{"add-detail-xl", 1.0}}));
        dialog->knownLoadButton()->click();
        // The check mark depends on the list read after the load, which now holds "add-detail-xl";
        // a successful load answer without that refresh would leave the button showing.
        QTRY_VERIFY(dialog->knownCheck()->isVisibleTo(dialog));
        QVERIFY(!dialog->knownLoadButton()->isVisibleTo(dialog));
        const QJsonObject body = fx->engine.requests(kLoad).first().json();
        QCOMPARE(body, (QJsonObject{{"path_or_id", LoraManagerDialog::builtInAdapters().first().id}, {"weight", 1.0}}));
    }

    void unloadAll_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("unloaded") << 200 << true;
        QTest::newRow("refused") << 500 << false;
    }
    void unloadAll()
    {
        QFETCH(int, status);
        QFETCH(bool, refreshed);
        serveList(adapters({{"style", 0.8}}));
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        fx->engine.replyJson("POST", kUnload, status, {{"status", "x"}});
        // The empty list is served in both rows on purpose. If a refused unload read the list
        // again, "style" would vanish and the checks in the else branch would fail.
        serveList(adapters({}));
        const int lists = fx->engine.count(kList);
        dialog->unloadButton()->click();
        QTRY_COMPARE(fx->engine.count(kUnload), 1);
        if (refreshed) {
            QTRY_VERIFY(dialog->rowNames().isEmpty());
            QVERIFY(!dialog->errorMessage());
            QVERIFY(!dialog->unloadButton()->isEnabled());
        } else {
            QTRY_COMPARE(dialog->errorMessage(), std::optional<QString>("Unload failed."));
            QCOMPARE(fx->engine.count(kList), lists);
            QCOMPARE(dialog->rowNames(), QStringList{"style"});
        }
    }

    // A load or unload whose answer is lost has an unknown outcome: the engine's list is
    // read again and shows what it holds; the path is blamed only when the engine refused.
    void adapterChangeWithALostAnswer_data()
    {
        // When the change was made, the list is scripted to show it; otherwise the list keeps
        // reporting "style" alone. The expected rows and message follow from that list, as the
        // lost answer says nothing.
        QTest::addColumn<bool>("load");
        QTest::addColumn<bool>("made"); // the engine made the change
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error"); // "" for none
        QTest::newRow("unload, made") << false << true << QStringList{} << "";
        QTest::newRow("unload, not made") << false << false << QStringList{"style"}
                                          << "The engine did not answer, and it still lists these adapters as active.";
        QTest::newRow("load, made") << true << true << QStringList{"style", "x"} << "";
        QTest::newRow("load, not made") << true << false << QStringList{"style"}
                                        << "The engine did not answer, and its list shows no new adapter. Check the "
                                           "engine, then load it again.";
    }
    void adapterChangeWithALostAnswer()
    {
        QFETCH(bool, load);
        QFETCH(bool, made);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        serveList(adapters({{"style", 0.8}}));
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        const QString route = load ? kLoad : kUnload;
        // The request still reaches the engine and is counted; only its answer is lost. The dialog
        // therefore sees a failure whether or not the change took effect.
        fx->engine.loseAnswers("POST", route, FakeHttpServer::Loss::dropped);
        if (made)
            serveList(load ? adapters({{"style", 0.8}, {"x", 1.0}}) : adapters({}));
        const int lists = fx->engine.count(kList);
        if (load) {
            dialog->pathField()->setText("user/x");
            dialog->loadButton()->click();
        } else {
            dialog->unloadButton()->click();
        }
        // The new list read has to be awaited first. In the rows where nothing changed, the dialog
        // already shows "style", so comparing the rows straight away would pass without any
        // reread.
        QTRY_VERIFY(fx->engine.count(kList) > lists);
        QTRY_COMPARE(dialog->rowNames(), rows);
        // value_or() turns a missing message into an empty string, which matches the "" used in
        // the rows for no error.
        QTRY_COMPARE(dialog->errorMessage().value_or(QString()), error);
        // Exactly one request means the change was not sent a second time after its answer was
        // lost.
        QCOMPARE(fx->engine.count(route), 1);
        // The typed path is cleared only if the list proves that the load took effect; otherwise
        // it stays so the user can load it again.
        if (load)
            QCOMPARE(dialog->pathField()->text(), made ? QString() : QStringLiteral("user/x"));
    }

    // A drag sends its value once, when it ends; the value outlives refreshes and failures.
    void rescale()
    {
        serveList(adapters({{"style", 0.8}}));
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        // Every rescale in this test is refused, so the value kept by the slider has to survive a
        // failed request as well as a refresh.
        fx->engine.replyJson("POST", kScale, 500, {{"detail", "no such adapter"}});
        QSlider *slider = dialog->scaleSlider("style");
        // setSliderDown() stands in for holding the handle. Both moves, to 24 and then 30, happen
        // while it is down, so nothing may be sent until the release, and then only the last
        // value: 30 × 0.05 = 1.5.
        slider->setSliderDown(true);
        slider->setValue(24);
        slider->setValue(30);
        QCOMPARE(dialog->shownScale("style"), 1.5);
        QCOMPARE(fx->engine.count(kScale), 0);
        slider->setSliderDown(false);
        QTRY_COMPARE(fx->engine.count(kScale), 1);
        QCOMPARE(fx->engine.requests(kScale).first().json(), (QJsonObject{{"adapter_name", "style"}, {"weight", 1.5}}));
        QTest::qWait(30);                 // deliberate: the rescale's answer shows no error
        QVERIFY(!dialog->errorMessage()); // a failed rescale is not reported
        // A refresh that reports another weight still shows the slider's value, on the same slider.
        serveList(adapters({{"style", 0.3}, {"other", 0.4}}));
        dialog->refreshButton()->click();
        QTRY_VERIFY(!dialog->isLoading());
        // The dialog keeps two values: activeLoras() reports the engine's 0.3, while the slider
        // goes on showing the 1.5 chosen by the user. The adapter "other" was never moved, so it
        // shows the engine's weight.
        QCOMPARE(dialog->activeLoras().value("style").weight, 0.3);
        // The same pointer is expected, so a refresh must reuse the row of an adapter that is
        // still listed and not build a new slider.
        QCOMPARE(dialog->scaleSlider("style"), slider);
        QCOMPARE(slider->value(), 30);
        QCOMPARE(dialog->shownScale("style"), 1.5);
        QCOMPARE(dialog->shownScale("other"), 0.4);
        // A key press is a change of its own and is sent at once.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QTRY_COMPARE(fx->engine.count(kScale), 2);
        // The key moves the slider one step from 30 to 31, and 31 × 0.05 = 1.55.
        QCOMPARE(fx->engine.requests(kScale).last().json().value("weight").toDouble(), 1.55);
    }

    // The small window leaves 40 pixels in each direction, 400 − 40 = 360 and 300 − 40 = 260. The
    // roomy one reaches the limits of 480 and 600 instead.
    void sizeInTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxHeight");
        QTest::newRow("roomy") << QSize(1000, 800) << 480 << 600;
        QTest::newRow("small") << QSize(400, 300) << 360 << 260;
    }
    void sizeInTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(int, width);
        QFETCH(int, maxHeight);
        fx->window->resize(window);
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        QCOMPARE(dialog->card()->width(), width);
        QCOMPARE(dialog->card()->maximumHeight(), maxHeight);
        // Only the maximum height is fixed by the window; the card itself may be shorter, so its
        // actual height is checked as a bound.
        QVERIFY(dialog->card()->height() <= maxHeight);
        // And it follows the window.
        fx->window->resize(1200, 900);
        QTRY_COMPARE(dialog->card()->width(), 480);
        QCOMPARE(dialog->card()->maximumHeight(), 600);
    }

    // show() completes when the dialog closes, by its button or a click outside.
    void showCompletesOnClose_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("close button") << false;
        QTest::newRow("click outside") << true;
    }
    void showCompletesOnClose()
    {
        QFETCH(bool, outside);
        // show() takes the window first and the engine service second, the reverse of the
        // constructor used in open(). The task is kept in a variable because it finishes only when
        // the dialog closes.
        auto task = LoraManagerDialog::show(fx->window.get(), fx->api.get());
        LoraManagerDialog *dialog = nullptr;
        // show() hands back no dialog, so it is looked up among the window's children. The
        // assignment sits inside the macro so that each retry searches again.
        QTRY_VERIFY((dialog = fx->window->findChild<LoraManagerDialog *>()) && dialog->isVisible());
        if (outside)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->outsidePoint());
        else
            dialog->closeButton()->click();
        // Runs the task to its end, which would not come if closing failed to complete it. The
        // dialog is still read afterwards, so the test needs it to outlive the task.
        AwaitTask::run(std::move(task));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(fx->engine.count(kUnload), 0); // nothing is sent when it closes
    }

    // Answers that land after the dialog closed or went away are dropped.
    void lateAnswersDropped_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("closed") << false;
        QTest::newRow("deleted") << true;
    }
    void lateAnswersDropped()
    {
        QFETCH(bool, deleted);
        serveList(adapters({{"style", 0.8}}), 150);
        // QPointer turns null when the dialog is deleted. In that row nothing can be checked
        // afterwards; the test passes if the late answer arrives without touching the destroyed
        // object.
        QPointer<LoraManagerDialog> dialog = open();
        // The request must have reached the engine before the dialog closes. The 150 ms delay then
        // keeps its answer pending past reject(), and the 200 ms wait below outlasts it.
        QTRY_VERIFY(fx->engine.count(kList) >= 1);
        dialog->reject();
        if (deleted)
            delete dialog;
        QTest::qWait(200); // deliberate: the late list arrives for a closed dialog
        if (!deleted) {
            QVERIFY(dialog->activeLoras().isEmpty());
            QVERIFY(!dialog->isLoading());
        }
    }

    void lateLoadDropped()
    {
        LoraManagerDialog *dialog = openLoaded();
        QVERIFY(dialog);
        ScriptedResponse slow = ScriptedResponse::json(200, QJsonObject{{"status", "loaded"}});
        slow.delayMs = 150;
        fx->engine.reply("POST", kLoad, slow);
        dialog->pathField()->setText("user/repo");
        dialog->loadButton()->click();
        QTRY_COMPARE(fx->engine.count(kLoad), 1);
        // Taken once the load request has arrived but before its delayed answer, so any list read
        // counted later could only come from handling that answer.
        const int lists = fx->engine.count(kList);
        dialog->reject();
        QTest::qWait(200);                        // deliberate: the late load answer refreshes nothing
        QCOMPARE(fx->engine.count(kList), lists); // no refresh after closing
        // An answer that was handled would have cleared the path, as in loadSendsTheConfig(), so
        // the kept text shows that the result was dropped.
        QCOMPARE(dialog->pathField()->text(), QStringLiteral("user/repo"));
    }

    // Saves screenshots for a person to look at and compares nothing, so it is skipped unless the
    // environment variable names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("HALVEX_VIEW_SHOTS");
        if (folder.isEmpty())
            QSKIP("set HALVEX_VIEW_SHOTS to a folder to save the pictures");
        serveList(adapters({{"add-detail-xl", 1.0}, {"watercolor_dreams_with_a_really_long_name", 0.65}}));
        for (const bool dark : {true, false}) {
            // The theme is applied before the dialog is created, so each picture shows a dialog
            // built under its own theme.
            TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
            LoraManagerDialog *dialog = openLoaded();
            QVERIFY(dialog);
            QTest::qWait(30);
            dialog->grab().save(folder + QStringLiteral("/lora_%1.png").arg(dark ? "dark" : "light"));
            dialog->reject();
        }
        // The loop ends on the light theme, which is still in force here and matches the file name
        // of the offline picture.
        fx->address->setState(EngineAddress::onlyLocal(loopbackOrigin(unusedLoopbackPort())));
        // openLoaded() also works without an engine, because it waits only for loading to end and
        // a failed read ends it too.
        LoraManagerDialog *offline = openLoaded();
        QVERIFY(offline);
        QTest::qWait(30);
        offline->grab().save(folder + QStringLiteral("/lora_offline_light.png"));
        offline->reject();
        // The theme is set through a static call and not through the fixture, so it is put back to
        // dark here instead of being left to cleanup().
        TaverinTheme::apply(TaverinTheme::dark());
    }
};

// Supplies main() for this test program. The moc file has to be included after it because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestLoraManagerDialog)
#include "tst_lora_manager_dialog.moc"
