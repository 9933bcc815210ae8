// Icons as assistive technology meets them: a glyph of the icon font is a picture without
// text, never its ligature name ("more_vert", "cloud_off") read out as if it were a word.
#include <QAccessible>
#include <QLabel>
#include <QtTest>

#include <memory>

#include "fixtures/accessible_texts.h"
#include "fixtures/download_view_fixture.h"
#include "screens/auth/login_screen.h"
#include "screens/home/top_bar.h"
#include "theme/taverin_theme.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/common/material_icons.h"
#include "widgets/downloads/model_download_dialog.h"
#include "widgets/feed/bubble_action_row.h"
#include "widgets/sidebar/sidebar_account_card.h"

class TestGlyphAccessibility : public QObject
{
    Q_OBJECT

    // No text on the tree from `root` down is the ligature of an icon `root` shows; the
    // ligatures checked are reported, `expected` among them.
    static void readsNoLigature(QWidget *root, const QStringList &expected)
    {
        const QSet<QString> ligatures = shownLigatures(root);
        for (const QString &name : expected)
            QVERIFY2(ligatures.contains(name), qPrintable(name + QStringLiteral(" is not shown")));
        const QList<AccessibleText> texts = accessibleTexts(root);
        QVERIFY(!texts.isEmpty());
        for (const AccessibleText &text : texts)
            QVERIFY2(!ligatures.contains(text.text), qPrintable(text.carrier + QStringLiteral(" reads ") + text.text));
    }

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    // A glyph label is a picture with no text; where a view names it after what it
    // means, that name is read.
    void glyphLabelIsAPictureWithoutText()
    {
        std::unique_ptr<QLabel> glyph(MaterialIcons::label(QStringLiteral("more_vert"), 20));
        QCOMPARE(glyph->text(), QStringLiteral("more_vert")); // the font draws it from its name
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(glyph.get());
        QVERIFY(read);
        QCOMPARE(read->role(), QAccessible::Graphic);
        for (QAccessible::Text kind :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            QCOMPARE(read->text(kind), QString());
        QVERIFY(!read->textInterface());
        glyph->setText(QStringLiteral("cloud_off"));
        QCOMPARE(read->text(QAccessible::Name), QString());
        glyph->setAccessibleName(QStringLiteral("Offline"));
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Offline"));
    }

    void signInScreen()
    {
        LoginScreen screen([] {}, [] {}, QStringLiteral("Password reset successfully."));
        screen.resize(900, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        readsNoLigature(&screen, {QStringLiteral("mail_outline"), QStringLiteral("lock_outline")});
    }

    // The top bar with the engine and the cloud offline.
    void topBar()
    {
        DownloadViewFixture f;
        TopBar::Inputs in;
        in.title = QStringLiteral("HALVEX AI");
        in.credits = 2450;
        in.executionMode = StudioExecutionMode::cloud;
        TopBar bar(in, {}, f.window.get());
        bar.resize(TopBar::barWidthFor(1400), TopBar::preferredHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        readsNoLigature(f.window.get(), {QStringLiteral("cloud_done"), QStringLiteral("download")});
    }

    // The side panel's account card: its only mark of the menu is the "more" glyph; the
    // card is named by what it opens.
    void accountCard()
    {
        QWidget window;
        auto *card = new SidebarAccountCard(&window);
        card->resize(280, 64);
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        readsNoLigature(&window, {QStringLiteral("more_vert")});
        QCOMPARE(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name), QStringLiteral("Account menu"));
    }

    // A result's save chip offline: the cloud-off glyph and the chip's text.
    void saveChipOffline()
    {
        QWidget window;
        auto *chip = new ActionChip(QStringLiteral("saveChip"), &window);
        chip->setState(QStringLiteral("off"), QStringLiteral("cloud_off"), QStringLiteral("Save (Cloud Only)"),
                       QStringLiteral("Save & Publish is only available for Cloud Mode generations."), false);
        window.resize(300, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        readsNoLigature(&window, {QStringLiteral("cloud_off")});
        QCOMPARE(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name),
                 QStringLiteral("Save (Cloud Only)"));
    }

    void dialogs()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModelDownloadDialog download(QStringLiteral("SDXL Base 1.0"), QStringLiteral("6.94"), QStringLiteral("1.0 GB"),
                                     false, &window);
        download.open();
        QVERIFY(QTest::qWaitForWindowExposed(&download));
        readsNoLigature(&download, {QStringLiteral("download"), QStringLiteral("warning")});
        download.reject();

        ConfirmDialog::Content question;
        question.title = QStringLiteral("Delete it?");
        question.icon = QStringLiteral("delete_forever");
        question.iconTone = QStringLiteral("danger");
        question.confirmText = QStringLiteral("Delete");
        ConfirmDialog confirm(question, &window);
        confirm.open();
        QVERIFY(QTest::qWaitForWindowExposed(&confirm));
        readsNoLigature(&confirm, {QStringLiteral("delete_forever")});
        confirm.reject();
    }
};

QTEST_MAIN(TestGlyphAccessibility)
#include "tst_glyph_accessibility.moc"
