// Every overlay that paints a picture of its window (the lightbox and the dimmed dialogs),
// with translucent windows and without (X11 with no compositor, where the picture is
// taken): nothing reaches it before it is whole, it opens over the window and it closes.
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "models/cloud_user_profile.h"
#include "fixtures/barrier_look.h"
#include "support/generated_media.h"
#include "support/temp_home.h"
#include "theme/color_roles.h"
#include "theme/taverin_theme.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/account/credit_top_up_dialog.h"
#include "widgets/account/public_profile_setup_dialog.h"
#include "widgets/account/purchaser_email_dialog.h"
#include "widgets/common/window_backdrop.h"
#include "widgets/composer/camera_capture_dialog.h"
#include "widgets/composer/lora_manager_dialog.h"
#include "widgets/downloads/model_download_dialog.h"
#include "widgets/feed/picture_lightbox.h"
#include "widgets/feed/storage_full_dialog.h"

namespace {

// Runs one test over a table of overlays, each row giving a name, a factory and the colour role of
// its dim layer. For each row the test makes a plain red window, builds the overlay while an
// application-wide event filter listens, then opens it and samples a corner pixel. The filter has
// to be in place before the factory runs and gone before open(), because events are expected from
// then on. The forced translucency setting is shared by the whole process, so it is set before any
// window exists and cleared after each test.
struct Overlay
{
    const char *name;
    // The window becomes the parent of the dialog. Only the library file row uses pictureFile; the
    // others ignore it.
    std::function<QDialog *(QWidget *window, const QString &pictureFile)> make;
    ColorRole scrim; // its dim layer
};

ConfirmDialog::Content question()
{
    ConfirmDialog::Content content;
    content.title = QStringLiteral("Delete it?");
    content.confirmText = QStringLiteral("Delete");
    return content;
}

CloudUserProfile profile()
{
    CloudUserProfile ada;
    ada.id = QStringLiteral("user-1");
    ada.username = QStringLiteral("ada");
    return ada;
}

// Each kind of overlay that lies over a picture of its window.
const QList<Overlay> &overlays()
{
    // Built once on the first call and returned by reference, so the indexes used as test data and
    // the references to rows stay valid for the whole run.
    static const QList<Overlay> table = {
        {"lightbox of a picture in memory",
         [](QWidget *w, const QString &) { return new PictureLightbox(GeneratedMedia::png(64, 48), w); },
         ColorRole::feedScrim},
        {"lightbox of a library file",
         [](QWidget *w, const QString &file) {
             return new PictureLightbox(StoredMediaFile{file, 0, 0}, w);
         },
         ColorRole::feedScrim},
        {"confirmation", [](QWidget *w, const QString &) { return new ConfirmDialog(question(), w); },
         ColorRole::accountScrim},
        {"storage full", [](QWidget *w, const QString &) { return new StorageFullDialog(std::nullopt, w); },
         ColorRole::accountScrim},
        {"model download",
         [](QWidget *w, const QString &) {
             return new ModelDownloadDialog(QStringLiteral("SDXL Base 1.0"), QStringLiteral("6.9 GB"),
                                            QStringLiteral("120 GB"), true, w);
         },
         ColorRole::accountScrim},
        {"purchaser e-mail", [](QWidget *w, const QString &) { return new PurchaserEmailDialog(w); },
         ColorRole::accountScrim},
        {"webcam", [](QWidget *w, const QString &) { return new CameraCaptureDialog(nullptr, w); },
         ColorRole::accountScrim},
        {"adapters", [](QWidget *w, const QString &) { return new LoraManagerDialog(nullptr, w); },
         ColorRole::accountScrim},
        {"public profile", [](QWidget *w, const QString &) { return new PublicProfileSetupDialog(profile(), true, w); },
         ColorRole::accountScrim},
        {"credit top-up", [](QWidget *w, const QString &) { return new CreditTopUpDialog(true, w); },
         ColorRole::accountScrim},
    };
    return table;
}

// Notes the widgets that geometry, show, paint or input events reach while it is on.
class EventWitness : public QObject
{
public:
    // Addresses are kept for comparison only and never dereferenced, so an entry may outlive its
    // widget.
    QSet<const QObject *> reached;
    bool on = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and so sees events of plain objects too; those are
        // left out here.
        if (on && watched->isWidgetType()) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::Paint:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
                reached.insert(watched);
                break;
            default:
                break;
            }
        }
        // Returning false passes the event on, so watching doesn't change how the overlay is
        // built.
        return false;
    }
};

} // namespace

class TestWindowOverlays : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row, even one that failed and returned early, so a forced setting can't
    // leak into the next row.
    void cleanup() { WindowBackdrop::setTranslucentTopLevelsForTests(std::nullopt); }

    void builtWholeThenOpensOverTheWindow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("translucent");
        // Each overlay gives two rows, so the ten entries make twenty runs. Only the index is
        // stored, as Overlay isn't a type known to QFETCH.
        for (int i = 0; i < overlays().size(); ++i) {
            QTest::addRow("%s, no compositor", overlays()[i].name) << i << false;
            QTest::addRow("%s, compositor", overlays()[i].name) << i << true;
        }
    }
    void builtWholeThenOpensOverTheWindow()
    {
        QFETCH(int, row);
        QFETCH(bool, translucent);
        const Overlay &overlay = overlays()[row];
        TempHome home;
        TaverinTheme::apply(TaverinTheme::dark());
        WindowBackdrop::setTranslucentTopLevelsForTests(translucent);
        QTemporaryDir media;
        const QString pictureFile = media.filePath(QStringLiteral("picture.png"));
        {
            // The inner scope closes the file, which flushes it to disk before an overlay reads
            // it.
            QFile file(pictureFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(GeneratedMedia::png(64, 48));
        }

        const QColor paint(200, 40, 40);
        QWidget window;
        // The flat red gives a known colour under the dim layer, so the expected mix can be worked
        // out from it and the scrim.
        window.setStyleSheet(QStringLiteral("background: rgb(200, 40, 40);"));
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        EventWitness witness;
        qApp->installEventFilter(&witness);
        witness.on = true;
        // A QPointer turns null if closing deletes the dialog, which the checks at the end rely
        // on.
        QPointer<QDialog> dialog = overlay.make(&window, pictureFile);
        witness.on = false;
        qApp->removeEventFilter(&witness);
        // The dialog and all its descendants count as the overlay. Events that reached the window
        // itself are allowed.
        QSet<const QObject *> own{dialog.data()};
        for (QWidget *child : dialog->findChildren<QWidget *>())
            own.insert(child);
        QVERIFY2(!witness.reached.intersects(own), "an event reached the overlay while it was being made");

        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        // The dialog must follow the forced setting, whatever the platform running the test
        // supports.
        QCOMPARE(dialog->testAttribute(Qt::WA_TranslucentBackground), translucent);
        if (auto *lightbox = qobject_cast<PictureLightbox *>(dialog.data()))
            QTRY_VERIFY(lightbox->hasPicture());
        // A corner of the dim layer, away from what the overlay shows.
        const QColor shown = dialog->grab().toImage().pixelColor(QPoint(4, 4));
        BarrierLook::dimmed(shown, themeColor(overlay.scrim), paint, translucent);
        // A failed check inside a helper returns only from that helper, so the test has to stop
        // here by itself.
        if (QTest::currentTestFailed())
            return;

        dialog->close();
        // Both outcomes count as closed: the dialog deleted itself, or it is still there but
        // hidden.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // Does nothing if the dialog is already gone; otherwise it is deleted before the window on
        // the stack.
        delete dialog.data();
    }
};

QTEST_MAIN(TestWindowOverlays)
#include "tst_window_overlays.moc"
