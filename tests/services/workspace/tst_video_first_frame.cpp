// The first frame of a driving video: ffmpeg (a fake one first on the search path) run
// with arguments in a private folder, its frame read back, failures giving none, a
// hanging tool killed after the time-out, and the folder gone on every path.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include "services/workspace/video_first_frame.h"
#include "support/await_task.h"

namespace {

// Writes its arguments and its folder's mode to FAKE_FFMPEG_LOG, then acts as
// FAKE_FFMPEG_MODE says; "frame" writes "JPEG:" followed by the input video.
const char kFakeFfmpeg[] = R"sh(#!/bin/sh
out=""; in=""; prev=""
for a in "$@"; do
  [ "$prev" = "-i" ] && in="$a"
  prev="$a"; out="$a"
done
{ for a in "$@"; do printf '%s\n' "$a"; done; printf 'mode=%s\n' "$(stat -c %a "$(dirname "$out")")"; } > "$FAKE_FFMPEG_LOG"
case "$FAKE_FFMPEG_MODE" in
  frame) printf 'JPEG:' > "$out"; cat "$in" >> "$out" ;;
  frame-then-fail) printf 'JPEG:' > "$out"; exit 3 ;;
  empty) : > "$out" ;;
  fail) echo "broken input" >&2; exit 1 ;;
  hang) echo $$ > "$FAKE_FFMPEG_PID"; exec sleep 60 ;;
esac
)sh";

} // namespace

// Runs the extractor against a shell script and judges it by the bytes returned, the script's log
// and what is left on disk. One script in m_bin serves the whole run; tests steer it through
// FAKE_FFMPEG_MODE, which keeps its value from test to test, so a test that relies on a mode sets
// it first. init() gives each row a fresh m_root and removes the old log and pid file, so whatever
// is found afterwards belongs to the current row. makeExtractor() points the extractor at m_root,
// and rootIsEmpty() looks there for leftovers.
class TestVideoFirstFrame : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    QByteArray m_savedPath;
    std::unique_ptr<QTemporaryDir> m_root; // where the private folders are made

    QString logPath() const { return m_bin.filePath(QStringLiteral("args.log")); }
    QString pidPath() const { return m_bin.filePath(QStringLiteral("pid")); }

    // Starts from the extractor's own defaults and replaces only the time-out and the root, so the
    // program is still looked up by its default name. Needs m_root, so call it only after init()
    // has run.
    VideoFirstFrame makeExtractor(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        VideoFirstFrame extractor;
        VideoFirstFrame::Options options = extractor.options();
        options.timeout = timeout;
        options.tempRoot = m_root->path();
        extractor.setOptions(options);
        return extractor;
    }

    QStringList loggedArguments() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // The log ends in a newline, so the split leaves an empty last part that must be dropped
        // for the counts to hold. A missing log also gives an empty list, which tests read as "the
        // tool never ran".
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    bool rootIsEmpty() const
    {
        // Hidden entries count too, or a leftover folder with a leading dot would go unnoticed.
        return QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bin.isValid());
        QFile script(m_bin.filePath(QStringLiteral("ffmpeg")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kFakeFfmpeg);
        // Closing flushes the script to disk and releases the write handle; Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        m_savedPath = qgetenv("PATH");
        // The fake goes in front and the old path stays behind it, because the script itself needs
        // stat, dirname, cat and sleep.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_savedPath);
        qputenv("FAKE_FFMPEG_LOG", QFile::encodeName(logPath()));
        qputenv("FAKE_FFMPEG_PID", QFile::encodeName(pidPath()));
    }
    void cleanupTestCase() { qputenv("PATH", m_savedPath); }
    void init()
    {
        // Assigning the new folder destroys the previous one and its contents, so a leftover from
        // one row cannot fail the next.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QFile::remove(logPath());
        QFile::remove(pidPath());
    }

    void frameAsBytes_data()
    {
        QTest::addColumn<QByteArray>("video");
        QTest::newRow("small") << QByteArray("tiny video");
        QTest::newRow("large, written off the loop") << QByteArray(3 * 1024 * 1024, 'v');
    }

    void frameAsBytes()
    {
        QFETCH(QByteArray, video);
        qputenv("FAKE_FFMPEG_MODE", "frame");
        const std::optional<QByteArray> frame = AwaitTask::run(makeExtractor().extract(video));
        QVERIFY(frame);
        // The fake puts the five bytes "JPEG:" before the video, so the large row expects 3145728
        // + 5 = 3145733 bytes. A cut-off copy or read shows up here.
        QCOMPARE(frame->size(), video.size() + 5);
        QVERIFY(*frame == QByteArray("JPEG:") + video);

        // ffmpeg -y -ss 00:00:00 -i <copy> -vframes 1 <frame>, in one private folder
        const QStringList args = loggedArguments();
        // Eight arguments plus the script's own mode line make nine. Counting from 0, the frame
        // path is at 7 and the mode at 8.
        QCOMPARE(args.size(), 9);
        QCOMPARE(args.first(), QStringLiteral("-y"));
        QVERIFY(args.contains(QStringLiteral("-ss")));
        QCOMPARE(args.at(args.indexOf(QStringLiteral("-ss")) + 1), QStringLiteral("00:00:00"));
        QCOMPARE(args.at(args.indexOf(QStringLiteral("-vframes")) + 1), QStringLiteral("1"));
        const QFileInfo input(args.at(args.indexOf(QStringLiteral("-i")) + 1));
        const QFileInfo output(args.at(7));
        QVERIFY(QRegularExpression(QStringLiteral("^tmp_vid_\\d{13}\\.mp4$")).match(input.fileName()).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^tmp_thumb_\\d{13}\\.jpg$")).match(output.fileName()).hasMatch());
        QCOMPARE(input.absolutePath(), output.absolutePath());
        // The parent of the folder holding both files must be m_root itself: the private folder
        // sits directly below the configured root.
        QCOMPARE(QFileInfo(input.absolutePath()).absolutePath(), QFileInfo(m_root->path()).absoluteFilePath());
        // The script took this mode while the folder was in use; 700 shuts out all users but the
        // owner.
        QCOMPARE(args.last(), QStringLiteral("mode=700"));
        QVERIFY(rootIsEmpty());
    }

    void failureGivesNone_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("hasFrame");
        QTest::newRow("ffmpeg fails") << QByteArray("fail") << false;
        QTest::newRow("an empty frame file") << QByteArray("empty") << false;
        // "none" matches no case in the script, so it logs its arguments, writes no frame and
        // exits with 0.
        QTest::newRow("no frame file, exit 0") << QByteArray("none") << false;
        // The exit code is not read: a frame that is there is taken.
        QTest::newRow("frame, then a failing exit") << QByteArray("frame-then-fail") << true;
    }

    void failureGivesNone()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, hasFrame);
        qputenv("FAKE_FFMPEG_MODE", mode);
        const std::optional<QByteArray> frame = AwaitTask::run(makeExtractor().extract(QByteArray("video")));
        QCOMPARE(frame.has_value(), hasFrame);
        if (hasFrame)
            QCOMPARE(*frame, QByteArray("JPEG:"));
        QVERIFY(!loggedArguments().isEmpty()); // the tool did run
        QVERIFY(rootIsEmpty());
    }

    void missingToolGivesNone()
    {
        VideoFirstFrame extractor = makeExtractor();
        VideoFirstFrame::Options options = extractor.options();
        options.program = m_bin.filePath(QStringLiteral("no-such-ffmpeg"));
        extractor.setOptions(options);
        QCOMPARE(AwaitTask::run(extractor.extract(QByteArray("video"))), std::nullopt);
        QVERIFY(rootIsEmpty());
    }

    void unusableFolderGivesNone()
    {
        VideoFirstFrame extractor = makeExtractor();
        VideoFirstFrame::Options options = extractor.options();
        // The parent "missing" does not exist either, so no private folder can be made below this
        // path.
        options.tempRoot = m_root->filePath(QStringLiteral("missing/deeper"));
        extractor.setOptions(options);
        qputenv("FAKE_FFMPEG_MODE", "frame");
        QCOMPARE(AwaitTask::run(extractor.extract(QByteArray("video"))), std::nullopt);
        QVERIFY(loggedArguments().isEmpty()); // never started
    }

    void hangingToolIsKilled()
    {
        qputenv("FAKE_FFMPEG_MODE", "hang");
        // The script saves its pid and then turns into sleep through exec, so the saved pid is
        // that of the process that hangs. The 300 ms must leave the script time to write that
        // file, and is far below the 60 s sleep.
        const std::optional<QByteArray> frame = AwaitTask::run(
            makeExtractor(std::chrono::milliseconds(300)).extract(QByteArray("video")));
        QCOMPARE(frame, std::nullopt);
        QFile pidFile(pidPath());
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
        QVERIFY(pid > 0);
        // Killed and reaped: no such process any more.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
        QVERIFY(rootIsEmpty());
    }
};

// Creates a QCoreApplication before the test object, so the suite has an event loop but needs no
// display.
QTEST_GUILESS_MAIN(TestVideoFirstFrame)
#include "tst_video_first_frame.moc"
