// The file-picker plug-in over its channel: a chosen file comes back with path, name
// and size, a cancel as null, and a window closed under the dialog ends the call.
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

#include "host/file_picker_plugin.h"
#include "host/plugin_registrar.h"
#include "platform/method_channel.h"

#include "support/await_task.h"

class TestFilePickerPlugin : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_file;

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
        file.write(QByteArray(1234, 'x'));
    }

    void nameFilterFromExtensions_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");
        QTest::newRow("plain") << QStringList{"wav", "mp3"} << "*.wav *.WAV *.mp3 *.MP3";
        QTest::newRow("with dots and stars") << QStringList{".png", "*.jpg"} << "*.png *.PNG *.jpg *.JPG";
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
        plugin.setUseNativeDialog(false);
        auto call = plugin.handleMethodCall(PlatformChannels::pickFiles, request());
        QFileDialog *dialog = plugin.activeDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &window);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(dialog->nameFilters().constFirst().contains("*.wav"));
        dialog->setDirectory(m_dir.path());
        dialog->selectFile(m_file);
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
        QVERIFY(reply.ok);
        QVERIFY(reply.value.isNull());
    }

    void windowGoneUnderTheDialog()
    {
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

    void boundThroughItsRegistrar()
    {
        QWidget window;
        auto *registrar = new PluginRegistrar(FilePickerPlugin::registrationKey, &window, &window);
        FilePickerPlugin::registerWithRegistrar(registrar);
        QVERIFY(MethodChannel::hasHandler(PlatformChannels::filePicker));
        const ChannelReply unknown = AwaitTask::run(
            MethodChannel::invoke(PlatformChannels::filePicker, QStringLiteral("saveFile")));
        QCOMPARE(unknown.errorCode, QStringLiteral("NotImplemented"));
        delete registrar;
        QVERIFY(!MethodChannel::hasHandler(PlatformChannels::filePicker));
    }
};

QTEST_MAIN(TestFilePickerPlugin)
#include "tst_file_picker_plugin.moc"
