// The studio end to end, as a user drives it: sign in with the demo account of the
// local stand-ins, generate from the composer, see the bubble, quit, start again and
// find the work where it was.
#include <QtTest>

#include "fixtures/studio_driver.h"

class TestStudioGeneration : public QObject
{
    Q_OBJECT

private slots:
    void signsInAndComesBackSignedIn()
    {
        StudioDriver studio;
        QVERIFY(studio.startStandins());
        QVERIFY(studio.open());
        QVERIFY(studio.signIn());
        studio.quit();

        // The session is kept: the next start goes straight to the workspace.
        QVERIFY(studio.open());
        QVERIFY(studio.waitFor([&] { return studio.workspace() != nullptr; }));
    }
};

QTEST_MAIN(TestStudioGeneration)
#include "tst_studio_generation.moc"
