// The file-picker channel client: what the host's answer becomes, and reads of picked
// files that stop at a cap.
#include <QtTest>

#include "platform/file_picker.h"
#include "platform/method_channel.h"
#include "support/await_task.h"

class TestFilePicker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeFile(const QString &name, qint64 size)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QByteArray(size, 'x'));
        return file.fileName();
    }

private slots:
    void cleanup() { MethodChannel::setHandler(PlatformChannels::filePicker, {}); }

    void asksTheHostWithTheFilter()
    {
        QVariantMap seen;
        MethodChannel::setHandler(
            PlatformChannels::filePicker, [&seen](QString method, QVariantMap arguments) -> QCoro::Task<ChannelReply> {
                seen = arguments;
                seen.insert(QStringLiteral("method"), method);
                co_return ChannelReply::success(QVariantList{
                    QVariantMap{{"path", "/picked/a.png"}, {"name", "a.png"}, {"size", 3}},
                    QVariantMap{{"path", "/picked/b.png"}, {"size", 4}}, QVariantMap{{"name", "no-path.png"}}});
            });
        const auto files = AwaitTask::run(FilePicker::pickFiles({"png", "jpg"}, true));
        QCOMPARE(seen.value("method").toString(), PlatformChannels::pickFiles);
        QCOMPARE(seen.value("allowedExtensions").toStringList(), (QStringList{"png", "jpg"}));
        QCOMPARE(seen.value("allowMultiple").toBool(), true);
        // An entry without a path is not a file; a missing name comes from the path.
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].name, QStringLiteral("a.png"));
        QCOMPARE(files[0].size, 3);
        QCOMPARE(files[1].name, QStringLiteral("b.png"));
    }

    void nothingWhenCancelledOrMissing_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("cancelled (null answer)") << true;
        QTest::newRow("no picker installed") << false;
    }
    void nothingWhenCancelledOrMissing()
    {
        QFETCH(bool, installed);
        if (installed) {
            MethodChannel::setHandler(
                PlatformChannels::filePicker,
                [](QString, QVariantMap) -> QCoro::Task<ChannelReply> { co_return ChannelReply::success(QVariant()); });
        }
        QVERIFY(AwaitTask::run(FilePicker::pickFiles({"wav"})).isEmpty());
    }

    void readsUpToTheCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty file") << qint64(0) << qint64(10) << true;
        QTest::newRow("below the cap") << qint64(9) << qint64(10) << true;
        QTest::newRow("exactly the cap") << qint64(10) << qint64(10) << true;
        QTest::newRow("one byte over") << qint64(11) << qint64(10) << false;
    }
    void readsUpToTheCap()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cap);
        QFETCH(bool, ok);
        const QString path = writeFile(QStringLiteral("clip.wav"), size);
        const FilePicker::ReadOutcome outcome = AwaitTask::run(FilePicker::readCapped(path, cap));
        QCOMPARE(outcome.ok(), ok);
        if (ok) {
            QCOMPARE(outcome.bytes.size(), size);
            QVERIFY(!outcome.bytes.isNull());
        } else {
            QVERIFY(outcome.bytes.isEmpty());
            QVERIFY2(outcome.error.startsWith(QStringLiteral("clip.wav is larger than")), qPrintable(outcome.error));
        }
    }

    void theCapIsNamedInMegabytes()
    {
        const QString path = writeFile(QStringLiteral("big.png"), 2 * 1024 * 1024 + 1);
        const auto outcome = AwaitTask::run(FilePicker::readCapped(path, 2 * 1024 * 1024));
        QCOMPARE(outcome.error, QStringLiteral("big.png is larger than 2 MB."));
    }

    void aMissingFileIsAnError()
    {
        const auto outcome = AwaitTask::run(FilePicker::readCapped(m_dir.filePath("gone.png"), 10));
        QVERIFY(!outcome.ok());
        QVERIFY(outcome.error.startsWith(QStringLiteral("Could not read gone.png")));
    }
};

QTEST_GUILESS_MAIN(TestFilePicker)
#include "tst_file_picker.moc"
