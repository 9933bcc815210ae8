// The dimmed dialog's card over windows of several widths: every wrapped text shows
// all its lines, and the card stays inside the window.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/common/window_backdrop.h"
#include "widgets/sidebar/sidebar_menu.h"

// Opens real dialogs and a popup menu over plain windows and checks what ends up on screen: label
// heights, card position, pixels, masks and keyboard focus. Each test builds its window first and
// the dialog after it on the stack, so the dialog is destroyed before its parent. Sizes, pixels
// and focus are read after the windows are exposed or active, since they are not settled earlier.
// The backdrop test replaces a setting shared by all windows and puts it back at its end.
class TestModalBarrierDialog : public QObject
{
    Q_OBJECT

private slots:
    void wrappedTextsShowEveryLine_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide window") << 1440;
        QTest::newRow("window narrower than the card") << 420;
    }

    // Compares each label's height with the height its text needs at the label's width. A layout
    // that reckons with one line per text would leave the label too low and cut off the rest.
    void wrappedTextsShowEveryLine()
    {
        QFETCH(int, windowWidth);
        QWidget window;
        window.resize(windowWidth, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The title and the two paragraphs are the three wrapped texts counted at the end; a
        // change to this content must change that count too.
        ConfirmDialog::Content question;
        question.title = QStringLiteral("A question whose title is long enough to need a second line here");
        question.paragraphs = {
            QStringLiteral("Your profile is currently set to private. To publish creations to the Community "
                           "Gallery, your creator profile must be publicly viewable."),
            QStringLiteral("A second paragraph that also runs over more than one line of the card, so that "
                           "the card must be taller than one line per text."),
        };
        question.confirmText = QStringLiteral("Enable & Continue");
        ConfirmDialog dialog(question, &window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Lets pending layout events run before any geometry is read.
        QCoreApplication::processEvents();

        QWidget *card = dialog.card();
        QVERIFY(card->width() <= windowWidth);
        QVERIFY(dialog.rect().contains(card->geometry()));
        int wrapped = 0;
        for (QLabel *label : card->findChildren<QLabel *>()) {
            // Labels that do not wrap, or have no text, have no further lines to lose.
            if (!label->wordWrap() || label->text().isEmpty())
                continue;
            ++wrapped;
            // heightForWidth() is the height the wrapped text takes at the width the label really
            // got.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            // At the card's width the texts do need more than one line.
            QVERIFY(label->heightForWidth(label->width()) > label->fontMetrics().height() * 3 / 2);
        }
        // Keeps the loop from passing because it found no wrapped label at all.
        QCOMPARE(wrapped, 3);
    }

    // Where translucent windows do not show what is beneath them (X11 without a compositor),
    // the dim layer lies over a picture of the window, never over black; popups are cut to
    // their rounded shape instead of showing square corners.
    void backdropWithoutCompositor_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("no compositor") << false;
        QTest::newRow("compositor") << true;
    }
    // Runs the same window, dialog and popup with and without translucency, checking one pixel of
    // the dim layer and then the popup's mask.
    void backdropWithoutCompositor()
    {
        QFETCH(bool, translucent);
        TaverinTheme::apply(TaverinTheme::dark());
        // Stands in for the compositor of the machine running the test. It has to be set before
        // the dialog and the menu are made, and the last line takes it back.
        WindowBackdrop::setTranslucentTopLevelsForTests(translucent);
        // The same colour as in the style sheet below; the expected blend is worked out from it.
        const QColor paint(200, 40, 40);
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: rgb(200, 40, 40);"));
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        ConfirmDialog::Content question;
        question.title = QStringLiteral("Delete it?");
        question.confirmText = QStringLiteral("Delete");
        ConfirmDialog dialog(question, &window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        QCOMPARE(dialog.testAttribute(Qt::WA_TranslucentBackground), translucent);
        // Taken outside the card, where only the dim layer and what lies under it are seen.
        const QColor shown = dialog.grab().toImage().pixelColor(dialog.outsidePoint());
        if (!translucent) {
            // The window's colour under the dim layer, opaque.
            const QColor scrim = themeColor(ColorRole::accountScrim);
            // Each channel should be window * (1 - a) + scrim * a. For example, a black scrim with
            // a = 0.5 over red 200 would give 100; black beneath the layer instead of the window
            // would give 0. The margin of 3 allows for rounding.
            const double a = scrim.alphaF();
            QCOMPARE(shown.alpha(), 255);
            QVERIFY2(std::abs(shown.red() - (paint.red() * (1 - a) + scrim.red() * a)) <= 3, qPrintable(shown.name()));
            QVERIFY2(std::abs(shown.green() - (paint.green() * (1 - a) + scrim.green() * a)) <= 3,
                     qPrintable(shown.name()));
        } else {
            // With a compositor the pixel itself stays partly transparent, and the window beneath
            // shows through on screen.
            QVERIFY(shown.alpha() < 255);
        }
        dialog.reject();

        auto *menu = new SidebarMenu(
            QStringLiteral("sidebarProjectMenu"),
            {{QStringLiteral("pin"), QStringLiteral("Pin"), QStringLiteral("push_pin"), false}}, &window);
        menu->popupAt(window.mapToGlobal(QPoint(100, 100)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // An empty mask means that none was set, which is right when translucency can draw the
        // rounded corners.
        QCOMPARE(menu->mask().isEmpty(), translucent);
        if (!translucent) {
            // The corner is cut away while the centre stays, so the mask shapes the popup without
            // hiding it.
            QVERIFY(!menu->mask().contains(QPoint(0, 0)));
            QVERIFY(menu->mask().contains(menu->rect().center()));
        }
        menu->close();
        WindowBackdrop::setTranslucentTopLevelsForTests(std::nullopt);
    }

    // The control that opened a dialog has the keyboard focus again when it closes, however
    // it closes; a control that went away meanwhile leaves the focus where it is.
    void focusGoesBackToTheOpener_data()
    {
        QTest::addColumn<QString>("closeBy");
        QTest::addColumn<bool>("openerStays");
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("its button") << "button" << true;
        QTest::newRow("a click outside") << "outside" << true;
        QTest::newRow("the opener hid meanwhile") << "escape" << false;
    }
    // Gives the focus to one button, opens a dialog over it, closes the dialog in the row's way
    // and looks where the focus went.
    void focusGoesBackToTheOpener()
    {
        QFETCH(QString, closeBy);
        QFETCH(bool, openerStays);
        TaverinTheme::apply(TaverinTheme::dark());
        QWidget window;
        window.resize(900, 700);
        // Made before the window is shown, so that it appears with it, and gives the window a
        // second control that could take the focus.
        auto *other = new QPushButton(QStringLiteral("Other"), &window);
        auto *opener = new QPushButton(QStringLiteral("Delete"), &window);
        opener->move(0, 40);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Must come before the dialog opens, because the control that has the focus then is the
        // one to return to.
        opener->setFocus(Qt::TabFocusReason);

        ConfirmDialog::Content question;
        question.title = QStringLiteral("Delete it?");
        question.confirmText = QStringLiteral("Delete");
        ConfirmDialog dialog(question, &window);
        dialog.open();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Hidden while the dialog is open: a hidden widget cannot take the focus back.
        if (!openerStays)
            opener->hide();
        if (closeBy == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (closeBy == "button")
            dialog.accept();
        else
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.outsidePoint());
        QTRY_VERIFY(!dialog.isVisible());
        // The application has a focus widget only while one of its windows is active, so the check
        // below waits for the window to become active again.
        QTRY_VERIFY(window.isActiveWindow());
        if (openerStays)
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(opener));
        else
            QVERIFY(QApplication::focusWidget() != opener);
        Q_UNUSED(other);
    }
};

QTEST_MAIN(TestModalBarrierDialog)
#include "tst_modal_barrier_dialog.moc"
