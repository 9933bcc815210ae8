// The toast overlay: one card at a time, its timer, the "See more" rule, default
// titles, placement in the window's corner (below a bar kept clear) and above an open
// dialog.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QtTest>

#include "theme/taverin_theme.h"
#include "widgets/common/animated_value.h"
#include "widgets/common/app_toast.h"
#include "widgets/common/clamped_text.h"

// Drives AppToast through its static calls and checks the result from outside, by finding the
// card's child widgets by object name and comparing text, size, position and lifetime. Qt Test
// runs the private slots in order, and runs a slot with a matching _data function once per row.
// All tests share one window and AppToast's own static state (the current toast and the display
// time), so cleanup() resets that state after each run. What depends on animations, timers or
// deferred deletion is polled with the QTRY macros, which keep the event loop running; plain
// checks cover what must already hold when a call returns.
class TestAppToast : public QObject
{
    Q_OBJECT

private:
    QWidget *m_window = nullptr;

    // Searches all top-level widgets instead of asking AppToast::current(), so a leftover card
    // that AppToast no longer tracks is still counted. This works because a toast is a window of
    // its own, even when it has a parent.
    static QList<QWidget *> visibleToasts()
    {
        QList<QWidget *> shown;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("AppToast") && w->isVisible())
                shown.append(w);
        }
        return shown;
    }
    // The toast must be non-null and contain the title label; neither is checked here.
    static QString titleOf(QWidget *toast) { return toast->findChild<QLabel *>("toastTitle")->text(); }

private slots:
    void initTestCase()
    {
        TaverinTheme::apply(TaverinTheme::dark());
        m_window = new QWidget;
        m_window->setGeometry(100, 100, 1200, 800);
        m_window->show();
        // Later tests compare global positions with this window's geometry, so it has to be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase() { delete m_window; }

    // Runs after each test and each data row, also after a failed one. Without it a card or a
    // changed display time (300 or 60000 in tests below) would leak into the next run.
    void cleanup()
    {
        AppToast::dismiss();
        AppToast::setDisplayDurationMs(10000);
    }

    void dismissWithNothingShownDoesNothing()
    {
        QVERIFY(!AppToast::current());
        AppToast::dismiss();
        AppToast::dismiss();
        QVERIFY(!AppToast::current());
        QCOMPARE(AppToast::remainingTimeMs(), -1);
    }

    void defaultTitles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error") << 0 << QString() << "Error";
        QTest::newRow("success") << 1 << QString() << "Success";
        QTest::newRow("info") << 2 << QString() << "Information";
        // A title that is passed in wins over the default for the kind.
        QTest::newRow("given title") << 0 << QStringLiteral("Model missing") << "Model missing";
    }

    void defaultTitles()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        if (kind == 0)
            AppToast::showError(m_window, QStringLiteral("Something happened"), title);
        else if (kind == 1)
            AppToast::showSuccess(m_window, QStringLiteral("Something happened"), title);
        else
            AppToast::showInfo(m_window, QStringLiteral("Something happened"), title);
        QVERIFY(AppToast::current());
        QCOMPARE(titleOf(AppToast::current()), expected);
        QCOMPARE(AppToast::displayDurationMs(), 10000);
        // A full 10000 ms was just started; the bound leaves a second of slack for a slow machine.
        QVERIFY(AppToast::remainingTimeMs() > 9000);
    }

    void seeMoreRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasSeeMore");
        QTest::newRow("70 characters") << QString(70, QLatin1Char('a')) << false;
        QTest::newRow("71 characters") << QString(71, QLatin1Char('a')) << true;
        // Only 10 units long, far below the limit of 70, so the line feed alone brings the button.
        QTest::newRow("10 characters with a line feed") << QStringLiteral("Line one\nx") << true;
        // UTF-16 code units: 35 emoji are 70 units.
        QTest::newRow("70 code units of emoji") << QString::fromUtf8("😀").repeated(35) << false;
        QTest::newRow("71 code units of emoji") << QString::fromUtf8("😀").repeated(35) + "!" << true;
        QTest::newRow("short") << QStringLiteral("Saved.") << false;
    }

    void seeMoreRule()
    {
        QFETCH(QString, message);
        QFETCH(bool, hasSeeMore);
        AppToast::showInfo(m_window, message);
        auto *button = AppToast::current()->findChild<QPushButton *>("toastSeeMore");
        // When the message is short the button must not exist at all; a hidden one would still be
        // found and fail this.
        QCOMPARE(button != nullptr, hasSeeMore);
        if (button)
            QCOMPARE(button->text(), QStringLiteral("See more"));
    }

    void seeMoreExpandsAndCollapses()
    {
        // 29 characters times 6 is 174, well over the 70 that bring the button.
        const QString message = QStringLiteral("The model is not downloaded. ").repeated(6);
        AppToast::showError(m_window, message);
        QWidget *toast = AppToast::current();
        auto *text = toast->findChild<ClampedText *>("toastMessage");
        auto *button = toast->findChild<QPushButton *>("toastSeeMore");
        QCOMPARE(text->maxLines(), 2);
        const int collapsedHeight = toast->height();
        button->click();
        QCOMPARE(button->text(), QStringLiteral("See less"));
        // 0 stands for no line limit. The height is read right after the click, so the toast has
        // to resize within the click and not on a later event.
        QCOMPARE(text->maxLines(), 0);
        QVERIFY(toast->height() > collapsedHeight);
        button->click();
        QCOMPARE(button->text(), QStringLiteral("See more"));
        QCOMPARE(text->maxLines(), 2);
    }

    void newToastReplacesTheOld()
    {
        AppToast::showError(m_window, QStringLiteral("first"));
        // A QPointer becomes null when its object is destroyed, which lets the last check tell a
        // deleted card from a hidden one.
        QPointer<QWidget> first = AppToast::current();
        AppToast::showSuccess(m_window, QStringLiteral("second"));
        QVERIFY(AppToast::current() != first);
        QCOMPARE(visibleToasts().size(), 1);
        QCOMPARE(titleOf(visibleToasts().constFirst()), QStringLiteral("Success"));
        QTRY_VERIFY(!first); // removed, not just hidden
    }

    void replacementGetsItsOwnFullTime()
    {
        AppToast::setDisplayDurationMs(300);
        AppToast::showInfo(m_window, QStringLiteral("first"));
        QTest::qWait(200); // deliberate: most of the first card's time
        AppToast::showInfo(m_window, QStringLiteral("second"));
        QPointer<QWidget> second = AppToast::current();
        // The second card has its own 300 ms. Had it inherited the first card's time, only about
        // 100 would be left.
        QVERIFY(AppToast::remainingTimeMs() > 200);
        // About 350 ms after the first card appeared, but only 150 into the second's 300. A timer
        // left over from the first card would have removed the second by now.
        QTest::qWait(150); // deliberate: past the first card's end, within the second's
        QVERIFY(second && second->isVisible());
        QTRY_VERIFY(!AppToast::current());
        QVERIFY(visibleToasts().isEmpty());
    }

    void closeButtonAnimatesOutThenDismisses()
    {
        AppToast::showInfo(m_window, QStringLiteral("bye"));
        QPointer<QWidget> toast = AppToast::current();
        auto *close = toast->findChild<QToolButton *>("toastClose");
        QCOMPARE(close->toolTip(), QStringLiteral("Dismiss"));
        auto *entrance = toast->findChild<AnimatedValue *>();
        QVERIFY(entrance);
        // Waits for the entrance to finish, so that the close starts from a fully shown card and
        // not from halfway through the slide.
        QTRY_COMPARE(entrance->value(), 1.0); // fully shown
        close->click();
        QVERIFY(AppToast::current()); // still there while it animates out
        QTRY_VERIFY(!AppToast::current());
        QTRY_VERIFY(!toast);
        QCOMPARE(AppToast::remainingTimeMs(), -1);
    }

    void placedInTheTopRightCorner()
    {
        AppToast::showInfo(m_window, QStringLiteral("Corner"));
        QWidget *card = AppToast::current()->findChild<QWidget *>("toastCard");
        // After the entry slide the card is 24 px from the top and the right edge.
        QTRY_COMPARE(card->mapToGlobal(card->rect().topRight()).x(), m_window->geometry().right() - 24);
        QCOMPARE(card->mapToGlobal(QPoint(0, 0)).y(), m_window->geometry().top() + 24);
        QVERIFY(card->width() >= 280 && card->width() <= 380);

        AppToast::showInfo(m_window,
                           QStringLiteral("A very long message that does not fit on one line of the card at all."));
        // The second message replaced the toast, so the card is looked up again; the old pointer
        // belongs to the replaced one.
        card = AppToast::current()->findChild<QWidget *>("toastCard");
        QVERIFY(card->width() >= 280 && card->width() <= 380);
    }

    // A bar that asks to be kept clear (the top bar) and lies under the corner: the card
    // shows 12 below it, also when the bar shows or grows after the card; not under the
    // corner, or hidden, it changes nothing.
    void staysBelowABarUnderItsCorner_data()
    {
        QTest::addColumn<QRect>("bar"); // in the window
        QTest::addColumn<bool>("shownFirst");
        QTest::addColumn<int>("top"); // of the card, from the window's top
        // The expected top is the bar's bottom plus 12: 0 + 64 + 12 = 76 here, and 10 + 40 + 12 =
        // 62 for the bar at y 10.
        QTest::newRow("across the top") << QRect(0, 0, 1200, 64) << true << 76;
        QTest::newRow("shown after the card") << QRect(0, 0, 1200, 64) << false << 76;
        QTest::newRow("under the corner only") << QRect(900, 10, 300, 40) << true << 62;
        // The bar ends at x 400, while a card of at most 380 with a margin of 24 starts no further
        // left than 1200 - 24 - 380 = 796. They never meet, so the plain 24 applies.
        QTest::newRow("at the left") << QRect(0, 0, 400, 64) << true << 24;
        QTest::newRow("lower down") << QRect(0, 600, 1200, 64) << true << 24;
    }

    void staysBelowABarUnderItsCorner()
    {
        QFETCH(QRect, bar);
        QFETCH(bool, shownFirst);
        QFETCH(int, top);
        auto *part = new QWidget(m_window);
        // A failing check returns from the function early. The guard still deletes the bar then,
        // which would otherwise stay in the shared window and shift cards in later rows.
        const auto gone = qScopeGuard([part] { delete part; });
        part->setGeometry(bar);
        AppToast::keepClear(part);
        if (shownFirst)
            part->show();
        AppToast::setDisplayDurationMs(60000); // it outlasts every wait here
        AppToast::showInfo(m_window, QStringLiteral("Below the bar"));
        const QPointer<QWidget> card = AppToast::current()->findChild<QWidget *>("toastCard");
        // Gives -1 once the card is gone, so a lost card fails the comparison instead of being
        // dereferenced.
        const auto cardTop = [&] {
            return card ? card->mapToGlobal(QPoint(0, 0)).y() - m_window->geometry().top() : -1;
        };
        if (!shownFirst) {
            // The card must first settle at the plain margin, so that the later move to 76 is
            // caused by the bar appearing.
            QTRY_COMPARE(cardTop(), 24);
            part->show();
        }
        QTRY_COMPARE(cardTop(), top);
        QTRY_COMPARE(card->mapToGlobal(card->rect().topRight()).x(), m_window->geometry().right() - 24);
        // Hiding the bar while the card is up must bring the card back to 24.
        part->hide();
        QTRY_COMPARE(cardTop(), 24);
    }

    void showsAboveAnOpenDialog()
    {
        QDialog dialog(m_window);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        AppToast::showError(m_window, QStringLiteral("Over the dialog"));
        QWidget *toast = AppToast::current();
        // The window was passed as context, yet the toast belongs to the modal dialog that is open
        // over it.
        QCOMPARE(toast->parentWidget(), &dialog);
        QVERIFY(toast->isVisible());
        dialog.reject();
    }

    // The card outlives the dialog it was shown over, with the rest of its time, however
    // the dialog goes (closed and deleted later, or deleted at once).
    void toastOutlivesTheDialogItWasShownOver_data()
    {
        QTest::addColumn<bool>("deleteAtOnce");
        QTest::newRow("closed, deleted later") << false;
        QTest::newRow("deleted at once") << true;
    }
    void toastOutlivesTheDialogItWasShownOver()
    {
        QFETCH(bool, deleteAtOnce);
        auto *dialog = new QDialog(m_window);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        AppToast::showInfo(dialog, QStringLiteral("Inside"));
        QCOMPARE(AppToast::current()->parentWidget(), dialog);
        if (deleteAtOnce) {
            // Deleting a QObject deletes its children, and the toast is a child of the dialog
            // here, so a card has to be showing on the window afterwards even though no close came
            // first.
            delete dialog;
        } else {
            // With this attribute close() only schedules the deletion, which happens once the
            // event loop runs in the wait below.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->close();
        }
        QTRY_VERIFY(!visibleToasts().isEmpty());
        QWidget *toast = AppToast::current();
        QVERIFY(toast);
        // With the dialog gone, the card now belongs to the window that was the dialog's parent.
        QCOMPARE(toast->parentWidget(), m_window);
        QVERIFY(toast->isVisible());
        QVERIFY(AppToast::remainingTimeMs() > 0);
        AppToast::dismiss();
        QTRY_VERIFY(visibleToasts().isEmpty());
    }

    void nullContextShowsNothing()
    {
        AppToast::showInfo(nullptr, QStringLiteral("nowhere"));
        // Relies on cleanup() having dismissed the previous test's card; otherwise that one would
        // still be current.
        QVERIFY(!AppToast::current());
    }
};

// Creates the QApplication that the widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(TestAppToast)
#include "tst_app_toast.moc"
