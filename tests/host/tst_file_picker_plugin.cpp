// The file-picker plug-in over its channel: a chosen file comes back with path, name
// and size, a cancel as null, and a window closed under the dialog ends the call; the
// dialog is titled and opens in the user's folder for the files asked for, and its "Open"
// reads while it is disabled, in both themes.
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <QCoro/QCoroTask>

#include "host/file_picker_plugin.h"
#include "host/plugin_registrar.h"
#include "host/screen_contrast_reading.h"
#include "platform/method_channel.h"
#include "theme/taverin_theme.h"

#include "support/await_task.h"
#include "support/temp_home.h"

// Drives the plug-in as its channel would and checks the replies. The dialog tests share one path:
// handleMethodCall starts a pick and returns with the dialog open, activeDialog hands that dialog
// to the test, the test accepts, rejects or destroys it, and AwaitTask::run collects the reply.
// The dialog must end before the await, because the call waits for it and nothing else in the test
// would close it. The name-filter and registrar tests open no dialog: one calls a static helper,
// the other goes through MethodChannel.
class TestFilePickerPlugin : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the sample file stays on disk for all the tests and is
    // removed with the directory.
    QTemporaryDir m_dir;
    QString m_file;

    // The channel arguments of a pick for audio files. Since "wav" comes first,
    // chosenFileComesBack can look for "*.wav" in the dialog's first name filter.
    static QVariantMap request(bool multiple = false)
    {
        return {{"allowMultiple", multiple},
                {"allowedExtensions", QStringList{"wav", "mp3", "ogg", "flac", "m4a"}},
                {"compressImages", false}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("voice sample.wav"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // chosenFileComesBack expects exactly these 1234 bytes as the reported size. The QFile
        // closes at the end of this scope, which flushes them to disk.
        file.write(QByteArray(1234, 'x'));
    }

    void nameFilterFromExtensions_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");
        // Each extension gives a lower-case and an upper-case pattern, in the order asked for:
        // "wav" becomes "*.wav *.WAV".
        QTest::newRow("plain") << QStringList{"wav", "mp3"} << "*.wav *.WAV *.mp3 *.MP3";
        QTest::newRow("with dots and stars") << QStringList{".png", "*.jpg"} << "*.png *.PNG *.jpg *.JPG";
        // All three entries go: the first would close the filter's bracketed pattern list and open
        // another, the second is empty, and the space in the third would split it into two
        // patterns. The result is the same empty filter as for no extensions.
        QTest::newRow("odd entries dropped") << QStringList{"wav) (*", "", "a b"} << "";
        QTest::newRow("none") << QStringList{} << "";
    }

    void nameFilterFromExtensions()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QString, filter);
        QCOMPARE(FilePickerPlugin::nameFilterFor(extensions), filter);
    }

    void chosenFileComesBack()
    {
        QWidget window;
        window.show();
        FilePickerPlugin plugin(&window);
        // Must come before the call that opens the dialog. Qt's own dialog is made of widgets the
        // test can inspect and drive.
        plugin.setUseNativeDialog(false);
        // A QCoro task runs at once up to its first wait, so the dialog is already there on the
        // next line.
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, request());
        QFileDialog *dialog = plugin.activeDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &window);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(dialog->nameFilters().constFirst().contains("*.wav"));
        dialog->setDirectory(m_dir.path());
        dialog->selectFile(m_file);
        // The call is virtual, so going through the base class still runs QFileDialog's own
        // accept, with its handling of the selected file.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it

        const ChannelReply reply = AwaitTask::run(std::move(call));
        QVERIFY(reply.ok);
        const QVariantList files = reply.value.toList();
        QCOMPARE(files.size(), 1);
        const QVariantMap file = files.constFirst().toMap();
        QCOMPARE(file.value("path").toString(), QFileInfo(m_file).absoluteFilePath());
        QCOMPARE(file.value("name").toString(), QStringLiteral("voice sample.wav"));
        QCOMPARE(file.value("size").toLongLong(), 1234);
    }

    void multipleSelectionMode()
    {
        QWidget window;
        FilePickerPlugin plugin(&window);
        plugin.setUseNativeDialog(false);
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, request(true));
        QCOMPARE(plugin.activeDialog()->fileMode(), QFileDialog::ExistingFiles);
        plugin.activeDialog()->reject();
        // The reply is dropped, but the await lets the call finish while the plug-in and the
        // window still exist.
        AwaitTask::run(std::move(call));
    }

    void cancelAnswersNull()
    {
        QWidget window;
        FilePickerPlugin plugin(&window);
        plugin.setUseNativeDialog(false);
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, request());
        plugin.activeDialog()->reject();
        const ChannelReply reply = AwaitTask::run(std::move(call));
        // A cancel is a successful reply without a value, not an error, so a caller has to look at
        // the value to tell it from a choice.
        QVERIFY(reply.ok);
        QVERIFY(reply.value.isNull());
    }

    void windowGoneUnderTheDialog()
    {
        // On the heap because the test deletes it halfway, while the plug-in that was given it
        // lives on.
        auto *window = new QWidget;
        FilePickerPlugin plugin(window);
        plugin.setUseNativeDialog(false);
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, request());
        QVERIFY(plugin.activeDialog());
        delete window; // takes the dialog with it
        const ChannelReply reply = AwaitTask::run(std::move(call));
        QVERIFY(reply.ok);
        QVERIFY(reply.value.isNull());
    }

    void opensTitledInTheFolderOfItsKind_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("folder"); // under the home folder; empty: the home folder
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("title");
        const QStringList pictures{"jpg", "jpeg", "png", "webp"};
        QTest::newRow("pictures") << pictures << "Pictures" << true << "Choose a Picture";
        QTest::newRow("pictures, no Pictures folder") << pictures << "" << false << "Choose a Picture";
        QTest::newRow("videos") << QStringList{"mp4", "mov", "webm"} << "Videos" << true << "Choose a Video";
        QTest::newRow("voice clips") << QStringList{"wav", "mp3", "ogg", "flac", "m4a"} << "Music" << true
                                     << "Choose an Audio Clip";
        // "png" alone would lead to Pictures and "wav" alone to Music. Together they share no
        // kind, so the home folder and the general title are expected although both folders exist.
        QTest::newRow("mixed kinds") << QStringList{"png", "wav"} << "" << true << "Choose a File";
        QTest::newRow("any file") << QStringList{} << "" << true << "Choose a File";
    }

    void opensTitledInTheFolderOfItsKind()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QString, folder);
        QFETCH(bool, folderExists);
        QFETCH(QString, title);
        TempHome home;
        // Makes all three folders or none, so a row that expects one of them also shows that the
        // other two were not picked.
        for (const char *name : {"Pictures", "Videos", "Music"}) {
            if (folderExists)
                QVERIFY(QDir(home.path()).mkpath(QString::fromLatin1(name)));
        }
        QWidget window;
        FilePickerPlugin plugin(&window);
        plugin.setUseNativeDialog(false);
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, {{"allowedExtensions", extensions}});
        QFileDialog *dialog = plugin.activeDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        const QString expected = folder.isEmpty() ? home.path() : QDir(home.path()).filePath(folder);
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
        dialog->reject();
        AwaitTask::run(std::move(call));
    }

    // Before a file is chosen the dialog's "Open" is disabled: Qt draws it, and its label
    // stands out from its ground.
    void disabledOpenReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void disabledOpenReads()
    {
        QFETCH(bool, dark);
        TaverinTheme::apply(dark ? TaverinTheme::dark() : TaverinTheme::light());
        QWidget window;
        window.resize(900, 700);
        window.show();
        FilePickerPlugin plugin(&window);
        plugin.setUseNativeDialog(false);
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, request());
        QFileDialog *dialog = plugin.activeDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QPushButton *open = buttons->button(QDialogButtonBox::Open);
        QVERIFY(open);
        QVERIFY(!open->isEnabled());
        // Drawn as on an X11 desktop, whose Qt style is Fusion (offscreen draws another).
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(fusion);
        // setStyle does not take ownership, so the style must outlive its use by the button.
        open->setStyle(fusion.get());
        const QImage picture = open->grab().toImage();
        // The window, and the dialog with it, is destroyed after the local style. Resetting here
        // keeps the button from holding a pointer to a deleted style.
        open->setStyle(nullptr);
        // Inside its outline: its ground is its most frequent colour, its label the pixel
        // that stands out most.
        const QRect inside = picture.rect().adjusted(4, 4, -4, -4);
        const QColor ground =
            ScreenContrast::dominant(ScreenContrast::countColours(picture, inside)).value_or(QColor(Qt::black));
        // 1 is the contrast of a colour with itself, the lowest there is, so a button without a
        // visible label fails. The maximum is taken because smoothed glyph edges blend into the
        // ground. White on black would give (1 + 0.05) / (0 + 0.05) = 21.
        double ratio = 1;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                ratio = std::max(ratio, ScreenContrast::contrastRatio(picture.pixelColor(x, y), ground));
        }
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("on %1: %2:1").arg(ground.name()).arg(ratio, 0, 'f', 2)));
        dialog->reject();
        AwaitTask::run(std::move(call));
    }

    void boundThroughItsRegistrar()
    {
        QWidget window;
        auto *registrar = new PluginRegistrar(FilePickerPlugin::registrationKey, &window, &window);
        FilePickerPlugin::registerWithRegistrar(registrar);
        QVERIFY(MethodChannel::hasHandler(PlatformChannels::filePicker));
        // A method the plug-in does not know is answered with an error code, so this call ends
        // without a dialog to close.
        const ChannelReply unknown = AwaitTask::run(
            MethodChannel::invoke(PlatformChannels::filePicker, QStringLiteral("saveFile")));
        QCOMPARE(unknown.errorCode, QStringLiteral("NotImplemented"));
        // Deleting the registrar has to unbind the channel too, so that no handler stays behind
        // for a plug-in that is gone.
        delete registrar;
        QVERIFY(!MethodChannel::hasHandler(PlatformChannels::filePicker));
    }
};

QTEST_MAIN(TestFilePickerPlugin)
#include "tst_file_picker_plugin.moc"
