// The fonts' warm-up: the sign-in screen runs it in its idle turns, once a process, and
// then a new warm-up has nothing to do.
#include <QApplication>
#include <QtTest>

#include "fixtures/session_fixture.h"
#include "screens/auth/login_screen.h"
#include "services/studio_services.h"
#include "theme/taverin_theme.h"
#include "widgets/common/font_warm_up.h"

class TestFontWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TaverinTheme::apply(TaverinTheme::dark()); }

    void signInScreenWarmsTheFontsOnce()
    {
        SessionFixture session;
        ScopedStudioServices services({.auth = session.auth.get()});
        QVERIFY(!FontWarmUp::isDone());
        auto screen = std::make_unique<LoginScreen>(std::function<void()>(), std::function<void()>(), std::nullopt);
        screen->resize(900, 700);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QTRY_VERIFY_WITH_TIMEOUT(FontWarmUp::isDone(), 10000);
        // Once done, it is done for the process.
        QVERIFY(FontWarmUp::piece()(QDeadlineTimer(0)));
        screen.reset();
        auto again = std::make_unique<LoginScreen>(std::function<void()>(), std::function<void()>(), std::nullopt);
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QVERIFY(again->findChildren<IdleWork *>().isEmpty());
    }
};

QTEST_MAIN(TestFontWarmUp)
#include "tst_font_warm_up.moc"
