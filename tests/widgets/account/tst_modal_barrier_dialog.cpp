// The dimmed dialog's card over windows of several widths: every wrapped text shows
// all its lines, and the card stays inside the window.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "widgets/account/confirm_dialog.h"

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

    void wrappedTextsShowEveryLine()
    {
        QFETCH(int, windowWidth);
        QWidget window;
        window.resize(windowWidth, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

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
        QCoreApplication::processEvents();

        QWidget *card = dialog.card();
        QVERIFY(card->width() <= windowWidth);
        QVERIFY(dialog.rect().contains(card->geometry()));
        int wrapped = 0;
        for (QLabel *label : card->findChildren<QLabel *>()) {
            if (!label->wordWrap() || label->text().isEmpty())
                continue;
            ++wrapped;
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            // At the card's width the texts do need more than one line.
            QVERIFY(label->heightForWidth(label->width()) > label->fontMetrics().height() * 3 / 2);
        }
        QCOMPARE(wrapped, 3);
    }
};

QTEST_MAIN(TestModalBarrierDialog)
#include "tst_modal_barrier_dialog.moc"
