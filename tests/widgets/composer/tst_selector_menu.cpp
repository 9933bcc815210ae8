// The selector menu: the current option, availability marks and locks of the model form,
// choosing only enabled entries, and opening without walking the models folder.
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "services/downloads/model_download_service.h"
#include "services/workspace/composer_options.h"
#include "services/workspace/model_presence.h"
#include "support/temp_home.h"
#include "theme/taverin_theme.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"

using ModelMap = SelectorMenu::ModelMap;

namespace {

// "label=flags" entries: a = active, d = downloaded; the key is the map key.
ModelMap engineList(const QStringList &entries)
{
    // The first '=' splits an entry: "SDXL Base 1.0=ad" gives the key "SDXL Base 1.0" with both
    // flags set, while "SDXL Base 1.0=" lists the model with neither. An empty list gives an empty
    // map.
    ModelMap map;
    for (const QString &entry : entries) {
        const QString key = entry.section('=', 0, 0);
        const QString flags = entry.section('=', 1);
        AvailableModelInfo info;
        info.id = key;
        info.label = key;
        info.isActive = flags.contains('a');
        info.isDownloaded = flags.contains('d');
        map.insert(key, info);
    }
    return map;
}

// Finds an entry by the value of its option and gives nullptr when the popup has none. Callers
// that dereference the result at once rely on the value being among the options they passed to the
// menu.
SelectorMenuEntry *entryFor(SelectorMenuPopup *popup, const QString &value)
{
    for (SelectorMenuEntry *entry : popup->entries()) {
        if (entry->data().option.value == value)
            return entry;
    }
    return nullptr;
}

} // namespace

// Every test gets a fresh window and a fresh presence whose probe reads a set of ids instead of
// the disk. A test therefore decides what is available through that set and through the engine map
// it hands to the menu. The menus keep a plain pointer to the presence and have the window as
// parent, which fixes the order of teardown.
class TestSelectorMenu : public QObject
{
    Q_OBJECT
private:
    TempHome home;
    std::unique_ptr<ModelPresence> presence;
    QSet<QString> onDisk; // canonical ids
    // Counts the calls of the probe, so a test can tell a cached answer from a new look at the
    // disk.
    int probes = 0;
    std::unique_ptr<QWidget> window;
    QStringList chosen;

    // Builds a pill with status marks and locks switched on (the true argument) and records each
    // choice in chosen. The window owns the menu, so tests do not delete it. An empty map and
    // std::nullopt are different inputs: the first is an engine list without models, the second no
    // list.
    SelectorMenu *modelMenu(const QList<MenuOption> &options, const QString &value,
                            const std::optional<ModelMap> &models, std::function<void()> opened = {})
    {
        auto *menu = new SelectorMenu(
            options, value, ColorRole::muted, ColorRole::cardBorder, QPoint(0, 4),
            [this](const QString &v) { chosen.append(v); }, models, std::move(opened), true,
            {.presence = presence.get()}, window.get());
        menu->move(20, 200);
        menu->show();
        return menu;
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void init()
    {
        // A new object per test drops the answers cached during the previous one, which could
        // otherwise contradict the emptied onDisk set.
        presence = std::make_unique<ModelPresence>(nullptr);
        onDisk.clear();
        probes = 0;
        // The set is read when the probe is called, so a test can still fill it after init(), as
        // long as it does so before the menu first asks about that model. The match is exact, so
        // the set must hold canonical ids.
        presence->setProbe([this](const QString &id) {
            ++probes;
            return onDisk.contains(id);
        });
        chosen.clear();
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
        // When this fails, Qt Test skips the test function. Several tests send mouse and key
        // events or read the focus, which needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first because it deletes the menus made by modelMenu(), and those still
        // point to the presence.
        window.reset();
        presence.reset();
    }

    // A model is available when it is the mock, when the engine marks it active or downloaded, or
    // when its files are on disk. The rows take these sources one at a time and end with two cases
    // where none applies.
    void marksPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<QString>("onDiskModel");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("dot");

        QTest::newRow("mock without any engine") << "Offline Mock Mode" << QStringList{} << ""
                                                 << "MOCK" << true << "Downloaded & ready";
        QTest::newRow("mock whatever the engine says") << "Offline Mock Mode" << QStringList{"Offline Mock Mode="} << ""
                                                       << "MOCK" << true << "Downloaded & ready";
        QTest::newRow("active under its name") << "SDXL Base 1.0" << QStringList{"SDXL Base 1.0=ad"} << ""
                                               << "ACTIVE" << true << "Active in GPU memory";
        // The active flag is enough to unlock a model; the downloaded flag is not needed as well.
        QTest::newRow("active but not downloaded") << "SDXL Base 1.0" << QStringList{"SDXL Base 1.0=a"} << ""
                                                   << "ACTIVE" << true << "Active in GPU memory";
        // Badge and dot differ here. The entry is listed under the repository id, not under the
        // option's value, and the badge still says ACTIVE while the dot reports the model as
        // merely downloaded.
        QTest::newRow("active under its repository id only")
            << "Qwen-Image 2.1" << QStringList{"Qwen/Qwen-Image-2.1=a"} << ""
            << "ACTIVE" << true << "Downloaded & ready";
        QTest::newRow("downloaded on the engine") << "SDXL Base 1.0" << QStringList{"SDXL Base 1.0=d"} << ""
                                                  << "READY" << true << "Downloaded & ready";
        QTest::newRow("files on disk, no engine list") << "Z-Image Turbo" << QStringList{} << "Z-Image Turbo"
                                                       << "READY" << true << "Downloaded & ready";
        QTest::newRow("listed but neither") << "FLUX.1 Kontext [dev]" << QStringList{"FLUX.1 Kontext [dev]="} << ""
                                            << "NOT DOWNLOADED" << false << "Not downloaded";
        // The engine has an active and downloaded model, but a different one; its flags must not
        // spill over to this entry.
        QTest::newRow("not downloaded anywhere") << "SDXL Base 1.0" << QStringList{"Chatterbox TTS=ad"} << ""
                                                 << "NOT DOWNLOADED" << false << "Not downloaded";
    }

    void marksPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, engine);
        QFETCH(QString, onDiskModel);
        QFETCH(QString, badge);
        QFETCH(bool, available);
        QFETCH(QString, dot);
        // An empty name stands for nothing on disk. The insert has to come before the menu is
        // built, since the presence remembers its first answer.
        if (!onDiskModel.isEmpty())
            onDisk.insert(ModelDownloadService::normalizeModelId(onDiskModel));

        const QList<MenuOption> &options = ComposerOptions::modelsForMode(QStringLiteral("Image Mode"));
        SelectorMenu *menu = modelMenu(options, model, engineList(engine));
        QCOMPARE(menu->_isOptionDownloaded(model), available);
        QCOMPARE(menu->_buildStatusBadge(model).text, badge);

        // The pill: its dot, and a red outline for a current model that cannot run.
        QCOMPARE(menu->text(), model);
        QCOMPARE(menu->dotToolTip(), dot);
        // The border follows the same availability as the lock, so the pill warns before the menu
        // is opened.
        QCOMPARE(menu->borderRole(), available ? ColorRole::cardBorder : ColorRole::accent);

        // The entry: locked, faded and subtitled, or enabled with the check of the current value.
        menu->openMenu();
        QVERIFY(menu->popup());
        SelectorMenuEntry *entry = entryFor(menu->popup(), model);
        QVERIFY(entry);
        QCOMPARE(entry->isEnabled(), available);
        QCOMPARE(entry->data().badge->text, badge);
        // The result is used without a check against cend(): the entry found above shows that the
        // model is one of these options.
        const auto option = std::find_if(options.cbegin(), options.cend(),
                                         [&](const MenuOption &o) { return o.value == model; });
        QCOMPARE(entry->subtitleText(),
                 available ? option->subtitle : QStringLiteral("Locked: Model not downloaded on Cloud/Local"));
        // The model is the current value in every row, yet a locked one carries the download mark
        // in place of the check.
        QCOMPARE(entry->trailingMark(), available ? QStringLiteral("check") : QStringLiteral("download"));
    }

    void currentOption_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("checked");
        QTest::newRow("matching value") << "1:1"
                                        << "1:1"
                                        << "1:1";
        // The fallback is for display only. With "3:2" the pill reads "16:9", but the entry "16:9"
        // stays unchecked because it is not the owner's value.
        QTest::newRow("unknown value shows the first, checks none") << "3:2"
                                                                    << "16:9"
                                                                    << "";
    }

    void currentOption()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, checked);
        // This menu lives on the stack and has the window as parent. It is destroyed when the
        // function returns, before cleanup() deletes the window, so it is not deleted twice.
        SelectorMenu menu(ComposerOptions::aspectRatioOptions(), value, ColorRole::muted, ColorRole::cardBorder,
                          QPoint(), {}, std::nullopt, {}, false, {.presence = presence.get()}, window.get());
        menu.show();
        QCOMPARE(menu.text(), shown);
        menu.openMenu();
        QStringList marked;
        // All checked entries are collected, so a second check mark would fail too: it would give
        // a list such as "16:9,1:1" where "1:1" is expected. No mark gives the empty string.
        for (SelectorMenuEntry *entry : menu.popup()->entries()) {
            if (entry->trailingMark() == QLatin1String("check"))
                marked.append(entry->data().option.value);
        }
        QCOMPARE(marked.join(','), checked);
    }

    void emptyOptionsShowAPlaceholder()
    {
        SelectorMenu menu({}, QStringLiteral("x"), ColorRole::muted, ColorRole::cardBorder, QPoint(), {});
        // The value "x" is not carried over into the placeholder: with no options, the current
        // option is an empty one with just an icon.
        QCOMPARE(menu.currentOption().value, QString());
        QCOMPARE(menu.currentOption().subtitle, QString());
        QCOMPARE(menu.currentOption().icon.name, QStringLiteral("help_outline"));
    }

    void otherMenusNeverLock()
    {
        // Nothing runs anywhere, yet a menu without status marks offers every model.
        SelectorMenu menu(
            ComposerOptions::modelsForMode(QStringLiteral("Video Mode")), QString(), ColorRole::muted,
            ColorRole::cardBorder, QPoint(), [this](const QString &v) { chosen.append(v); }, std::nullopt, {}, false,
            {.presence = presence.get()}, window.get());
        menu.show();
        QCOMPARE(menu.dotRole(), std::nullopt);
        QCOMPARE(menu.borderRole(), ColorRole::cardBorder);
        QCOMPARE(menu.toolTip(), QStringLiteral("Choose option"));
        menu.openMenu();
        for (SelectorMenuEntry *entry : menu.popup()->entries()) {
            QVERIFY(entry->isEnabled());
            QVERIFY(!entry->data().badge);
            QCOMPARE(entry->subtitleText(), entry->data().option.subtitle);
        }
        // The model is neither on disk nor listed by an engine, so this choice would be refused if
        // the lock applied here.
        entryFor(menu.popup(), QStringLiteral("MiniMax-H3 Video+Audio"))->click();
        QCOMPARE(chosen, QStringList{QStringLiteral("MiniMax-H3 Video+Audio")});
    }

    void onSelectedOnlyForEnabledEntries()
    {
        // The current model is the locked one and SDXL is the only real model available, so the
        // initial focus cannot simply go to the current value.
        SelectorMenu *menu = modelMenu(ComposerOptions::modelsForMode(QStringLiteral("Image Mode")),
                                       QStringLiteral("Qwen-Image 2.1"), engineList({"SDXL Base 1.0=d"}));
        QCOMPARE(menu->toolTip(), QStringLiteral("Choose model (downloaded only)"));
        QTest::mouseClick(menu, Qt::LeftButton);
        SelectorMenuPopup *popup = menu->popup();
        QVERIFY(popup);

        // A locked entry ignores clicks and keys; the menu stays open.
        SelectorMenuEntry *locked = entryFor(popup, QStringLiteral("Qwen-Image 2.1"));
        QVERIFY(!locked->isEnabled());
        // Both routes are tried: a real mouse event, and click(), which does not pass through
        // mouse handling.
        QTest::mouseClick(locked, Qt::LeftButton);
        locked->click();
        QVERIFY(chosen.isEmpty());
        QVERIFY(popup->isVisible());

        // The keyboard moves between enabled entries only: SDXL, then the mock.
        QTRY_VERIFY(popup->focusWidget());
        // The focus may arrive a little after opening, hence the wait above. The cast relies on
        // the focused widget being an entry.
        QCOMPARE(static_cast<SelectorMenuEntry *>(popup->focusWidget())->data().option.value,
                 QStringLiteral("SDXL Base 1.0"));
        QTest::keyClick(popup->focusWidget(), Qt::Key_Down);
        QCOMPARE(static_cast<SelectorMenuEntry *>(popup->focusWidget())->data().option.value,
                 QStringLiteral("Offline Mock Mode"));
        QTest::keyClick(popup->focusWidget(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{QStringLiteral("Offline Mock Mode")});
        QVERIFY(!popup->isVisible());

        // Dismissing calls nothing.
        menu->openMenu();
        QTest::keyClick(menu->popup(), Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        // The one choice is still the mock picked with Return; Escape added nothing.
        QCOMPARE(chosen.size(), 1);
    }

    void openingCallsOnOpenedWithoutWalkingTheFolder()
    {
        onDisk.insert(ModelDownloadService::normalizeModelId(QStringLiteral("Z-Image Turbo")));
        int opened = 0;
        SelectorMenu *menu = modelMenu(ComposerOptions::modelsForMode(QStringLiteral("Image Mode")),
                                       QStringLiteral("Z-Image Turbo"), ModelMap{}, [&opened] { ++opened; });
        menu->openMenu();
        QCOMPARE(opened, 1);
        const int firstPass = probes;
        // Without this check the comparison below would also hold if the probe were never called
        // at all.
        QVERIFY(firstPass > 0);
        for (int round = 0; round < 5; ++round) {
            // The popup is hidden first so that each click is a new opening: one from openMenu()
            // and five from this loop make six calls of the callback.
            menu->popup()->hide();
            QTest::mouseClick(menu, Qt::LeftButton);
            QVERIFY(menu->popup());
        }
        QCOMPARE(opened, 6);
        QCOMPARE(probes, firstPass); // every answer came from the presence cache
        QVERIFY(entryFor(menu->popup(), QStringLiteral("Z-Image Turbo"))->isEnabled());
    }

    void entriesFollowTheOwnerOnTheNextOpening()
    {
        SelectorMenu *menu = modelMenu(ComposerOptions::modelsForMode(QStringLiteral("Image Mode")),
                                       QStringLiteral("SDXL Base 1.0"), ModelMap{});
        menu->openMenu();
        QVERIFY(!entryFor(menu->popup(), QStringLiteral("SDXL Base 1.0"))->isEnabled());
        QCOMPARE(menu->dotToolTip(), QStringLiteral("Not downloaded"));
        // The refresh reaches the pill at once and the entries when the menu opens again.
        menu->setAvailableModels(engineList({"SDXL Base 1.0=ad"}));
        QCOMPARE(menu->dotToolTip(), QStringLiteral("Active in GPU memory"));
        // Entries keep the state they were opened with, so the test has to close and reopen the
        // menu to see the new flags.
        menu->popup()->hide();
        menu->openMenu();
        QVERIFY(entryFor(menu->popup(), QStringLiteral("SDXL Base 1.0"))->isEnabled());
    }

    void upwardOffsetOpensAboveThePill()
    {
        // The negative y offset of -6 is what asks for an upward menu; the other menus here use 0
        // or 4. The pill sits near the bottom of the 400 pixel window.
        SelectorMenu menu(ComposerOptions::composerModes(), QStringLiteral("Image Mode"), ColorRole::muted,
                          ColorRole::cardBorder, QPoint(0, -6), {}, std::nullopt, {}, false,
                          {.presence = presence.get()}, window.get());
        menu.move(20, 360);
        menu.show();
        menu.openMenu();
        const QRect popup = menu.popup()->geometry();
        // QRect::bottom() is the last row inside the popup, so strictly less means that the two do
        // not overlap. The pill's top is mapped to screen coordinates to match the popup's
        // geometry.
        QVERIFY2(popup.bottom() < menu.mapToGlobal(QPoint(0, 0)).y(), "the list opens above the pill");
        for (SelectorMenuEntry *entry : menu.popup()->entries()) {
            QCOMPARE(entry->height(), 48);
            QVERIFY(!entry->accessibleName().isEmpty());
            QVERIFY(entry->focusPolicy() & Qt::TabFocus);
        }
        QCOMPARE(menu.accessibleName(), QStringLiteral("Image Mode"));
        menu.setAccessibleLabel(QStringLiteral("Mode"));
        // The label is put in front of the current option and does not replace it, so a screen
        // reader still gets the value.
        QCOMPARE(menu.accessibleName(), QStringLiteral("Mode: Image Mode"));
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so its generated meta-object code has
// to be included below, after the class.
QTEST_MAIN(TestSelectorMenu)
#include "tst_selector_menu.moc"
