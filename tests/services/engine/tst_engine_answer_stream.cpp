// The engine answer stream: media decoded while the answer arrives reads the same as the whole answer.
#include <QtTest>

#include <QCoro/QCoroTask>

#include <cstring>

#include "services/engine/engine_answer_reader.h"
#include "services/engine/engine_answer_stream.h"
#include "support/await_task.h"
#include "support/generated_media.h"

// (No raw string literals with backslashes here: moc misreads them.)
namespace {
// Media long enough for the stream to take part (its text passes the prefix window).
QByteArray media(qsizetype size = 1000)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Multiplying by an odd number alone would repeat every 256 bytes; the shifted term changes
    // every 8 bytes and breaks that, so a misplaced block shows up as a mismatch. At i = 8 the low
    // byte is 24 ^ 1 = 25.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 3));
    return bytes;
}

QByteArray base64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

// The answer in a buffer of its own, as Qt's network thread writes it.
QSharedPointer<char> bufferOf(const QByteArray &body)
{
    // At least one byte is allocated so that an empty body still has a buffer, and the deleter is
    // given because memory from new[] must go back through delete[].
    QSharedPointer<char> buffer(new char[size_t(std::max<qsizetype>(1, body.size()))],
                                [](char *bytes) { delete[] bytes; });
    // The whole body is in place from the start; what "arrives" later is just the count passed to
    // the stream, while the buffer stays the same.
    std::memcpy(buffer.data(), body.constData(), size_t(body.size()));
    return buffer;
}

EngineAnswerSpec videoSpec()
{
    EngineAnswerSpec spec;
    spec.mediaKey = QStringLiteral("video_base64");
    spec.kind = MediaKind::video;
    return spec;
}

// Feeds the first `arrived` bytes of `body` at the given sizes, then reads what arrived.
EngineAnswer streamAndRead(const QByteArray &body, const EngineAnswerSpec &spec, const QList<qsizetype> &sizes,
                           qsizetype arrived, qsizetype stretch, StreamedMedia *streamedOut = nullptr)
{
    // Stream and reader must share this one buffer, since the reader ignores decoded bytes that
    // came from other memory.
    const QSharedPointer<char> buffer = bufferOf(body);
    // A minimum size of 0 lets the stream take part in answers of these sizes; the stretch is how
    // much text is decoded at a time.
    EngineAnswerStream stream(spec.mediaKey.toUtf8(), 0, stretch);
    // Sizes are clamped to what arrived, so the same count can be reported twice in a row, also by
    // the final call below. The stream has to accept an arrival that brings nothing new.
    for (const qsizetype size : sizes)
        stream.arrived(buffer, std::min(size, arrived), body.size());
    stream.arrived(buffer, arrived, body.size());
    StreamedMedia streamed = AwaitTask::run(stream.finish());
    // Copied out before the move below, which leaves streamed without dependable contents.
    if (streamedOut)
        *streamedOut = streamed;
    // fromRawData makes a view, not a copy: the reader sees the stream's own memory, cut off at
    // the arrived bytes as a broken transfer would leave it.
    return EngineAnswerReader::read(QByteArray::fromRawData(buffer.data(), arrived), spec, std::move(streamed));
}

// A failing check returns from this helper alone, so callers have to ask currentTestFailed()
// before going on.
void compareAnswers(const EngineAnswer &streamed, const EngineAnswer &whole)
{
    QCOMPARE(streamed.error, whole.error);
    QCOMPARE(streamed.media.size(), whole.media.size());
    QVERIFY(streamed.media == whole.media);
    QCOMPARE(streamed.seed, whole.seed);
}
} // namespace

class TestEngineAnswerStream : public QObject
{
    Q_OBJECT
private slots:
    // The error column decides how a row is judged: with a text there, the expected media is not
    // looked at. Long filler text in rows without usable media keeps the body as large as a real
    // answer.
    void readsAsTheWholeAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qsizetype>("arrived"); // -1: all of it
        QTest::addColumn<qint64>("maxMediaBytes");
        QTest::addColumn<QString>("error");       // a part of the expected error; empty: none
        QTest::addColumn<QByteArray>("expected"); // the media when there is no error

        // 1000 bytes become 334 groups, or 1336 characters ending in "==", so the cuts at 1100,
        // 1200 and 1300 used below all fall inside the text and on a group boundary.
        const QByteArray clip = media();
        const QByteArray text = base64(clip);
        QByteArray slashed = media(1200);
        for (qsizetype i = 0; i < slashed.size(); i += 3)
            slashed[i] = char(0xff); // every group of four starts with a '/'
        const QByteArray slashedText = base64(slashed);
        QVERIFY(slashedText.contains('/'));
        QByteArray escapedSlashes = slashedText;
        // Each slash becomes a two-character JSON escape, so positions in the body no longer line
        // up with groups of four, and an arrival can end between the backslash and its slash.
        escapedSlashes.replace("/", "\\/");

        const QByteArray plain = "{\"video_base64\":\"" + text + "\",\"seed\":42}";
        QTest::newRow("plain") << plain << qsizetype(-1) << qint64(-1) << QString() << clip;
        // The brace inside a nested string must not be taken for the end of an object while
        // looking for the media key.
        QTest::newRow("media last") << QByteArray("{\"seed\":7,\"fps\":[1,{\"a\":\"}\"}],\"video_base64\":\"" + text
                                                  + "\"}")
                                    << qsizetype(-1) << qint64(-1) << QString() << clip;
        QTest::newRow("data-URL prefix") << QByteArray("{\"video_base64\":\"data:video/mp4;base64," + text + "\"}")
                                         << qsizetype(-1) << qint64(-1) << QString() << clip;
        QTest::newRow("padding") << QByteArray("{\"video_base64\":\"" + base64(media(1003)) + "\"}") << qsizetype(-1)
                                 << qint64(-1) << QString() << media(1003);
        // 1003 bytes give 1340 characters with two of padding; without them the last group has two
        // characters and must still decode to one byte.
        QTest::newRow("no padding") << QByteArray("{\"video_base64\":\"" + base64(media(1003)).replace("=", "") + "\"}")
                                    << qsizetype(-1) << qint64(-1) << QString() << media(1003);
        QTest::newRow("escaped slashes") << QByteArray("{\"video_base64\":\"" + escapedSlashes + "\",\"seed\":3}")
                                         << qsizetype(-1) << qint64(-1) << QString() << slashed;
        QTest::newRow("whitespace around")
            << QByteArray(" {\n  \"seed\" : 5 ,\r\n  \"video_base64\"\t:  \"" + text + "\"  ,\n \"fps\" : 24 }\n")
            << qsizetype(-1) << qint64(-1) << QString() << clip;
        QTest::newRow("escaped newline in the text")
            << QByteArray("{\"video_base64\":\"" + text.left(1200) + "\\n" + text.mid(1200) + "\"}") << qsizetype(-1)
            << qint64(-1) << QString("Invalid Base64") << QByteArray();
        // JSON forbids a raw newline in a string, yet the expected complaint is about Base64, not
        // about JSON; streaming must not change which error wins.
        QTest::newRow("raw newline in the text")
            << QByteArray("{\"video_base64\":\"" + text.left(1200) + "\n" + text.mid(1200) + "\"}") << qsizetype(-1)
            << qint64(-1) << QString("Invalid Base64") << QByteArray();
        // One character is replaced, so the length stays a multiple of four and the bad character
        // itself has to be noticed, long after earlier stretches were decoded.
        QTest::newRow("bad character late")
            << QByteArray("{\"video_base64\":\"" + text.left(1300) + "@" + text.mid(1301) + "\"}") << qsizetype(-1)
            << qint64(-1) << QString("Invalid Base64") << QByteArray();
        QTest::newRow("padding in the middle")
            << QByteArray("{\"video_base64\":\"" + text.left(1100) + "==" + text.mid(1100) + "\"}") << qsizetype(-1)
            << qint64(-1) << QString("Invalid Base64") << QByteArray();
        QTest::newRow("missing media") << QByteArray("{\"seed\":1,\"note\":\"" + text + "\"}") << qsizetype(-1)
                                       << qint64(-1) << QString() << QByteArray();
        QTest::newRow("media as number") << QByteArray("{\"video_base64\":12345,\"note\":\"" + text + "\"}")
                                         << qsizetype(-1) << qint64(-1) << QString("\"video_base64\"") << QByteArray();
        QTest::newRow("media as list") << QByteArray("{\"video_base64\":[\"" + text + "\"]}") << qsizetype(-1)
                                       << qint64(-1) << QString("\"video_base64\"") << QByteArray();
        // Null counts as no media, like a missing key, whereas a number or a list under the key is
        // an error that names it.
        QTest::newRow("media null") << QByteArray("{\"video_base64\":null,\"note\":\"" + text + "\"}") << qsizetype(-1)
                                    << qint64(-1) << QString() << QByteArray();
        QTest::newRow("media only nested") << QByteArray("{\"meta\":{\"video_base64\":\"" + text + "\"}}")
                                           << qsizetype(-1) << qint64(-1) << QString() << QByteArray();
        // The first match of the key is a decoy one level down; taking it would yield the wrong
        // media.
        QTest::newRow("nested before the media")
            << QByteArray("{\"meta\":{\"video_base64\":\"QUJD\"},\"video_base64\":\"" + text + "\"}") << qsizetype(-1)
            << qint64(-1) << QString() << clip;
        // The key matches after JSON unescaping, so a plain byte search misses it and the answer
        // still has to read correctly.
        QTest::newRow("key spelt with an escape") << QByteArray("{\"video\\u005fbase64\":\"" + text + "\"}")
                                                  << qsizetype(-1) << qint64(-1) << QString() << clip;
        QTest::newRow("seed of the wrong type") << QByteArray("{\"video_base64\":\"" + text + "\",\"seed\":\"7\"}")
                                                << qsizetype(-1) << qint64(-1) << QString("\"seed\"") << QByteArray();
        // The text begins at byte 17 and ends at 1353, so 1200 cuts through it. Stretches decoded
        // by then must not turn a broken answer into a good one.
        QTest::newRow("truncated in the media")
            << plain << qsizetype(1200) << qint64(-1) << QString("not JSON") << QByteArray();
        // Here the media is complete and closed, but the cut falls inside the seed key, so the
        // answer as a whole is still rejected.
        QTest::newRow("truncated after the media")
            << plain << qsizetype(plain.size() - 5) << qint64(-1) << QString("not JSON") << QByteArray();
        QTest::newRow("truncated before the media")
            << plain << qsizetype(10) << qint64(-1) << QString("not JSON") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>" + text + "</html>") << qsizetype(-1) << qint64(-1)
                                  << QString("not JSON") << QByteArray();
        QTest::newRow("beyond its bound")
            << plain << qsizetype(-1) << qint64(clip.size() - 1) << QString("too large") << QByteArray();
        // The bound is inclusive: 1000 bytes pass with a bound of 1000 and fail with 999 in the
        // row above.
        QTest::newRow("at its bound") << plain << qsizetype(-1) << qint64(clip.size()) << QString() << clip;
        QTest::newRow("a sound for a video")
            << QByteArray("{\"video_base64\":\"" + base64(GeneratedMedia::wav(50)) + "\"}") << qsizetype(-1)
            << qint64(-1) << QString("not the kind of media") << QByteArray();
    }
    // Every place where one arrival ends and the next begins reads the same as the whole
    // answer read at once.
    void readsAsTheWholeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(qsizetype, arrived);
        QFETCH(qint64, maxMediaBytes);
        QFETCH(QString, error);
        QFETCH(QByteArray, expected);
        if (arrived < 0)
            arrived = body.size();
        EngineAnswerSpec spec = videoSpec();
        spec.maxMediaBytes = maxMediaBytes;

        // The baseline is read without a stream and checked against the table first, so the later
        // comparisons prove correct results and not just agreement.
        const EngineAnswer whole = EngineAnswerReader::read(body.left(arrived), spec);
        if (error.isEmpty()) {
            QVERIFY2(!whole.error, qPrintable(whole.error.value_or(QString())));
            QVERIFY(whole.media == expected);
        } else {
            QVERIFY(whole.error);
            QVERIFY2(whole.error->contains(error), qPrintable(*whole.error));
        }
        // Both ends are included: split 0 starts with an empty arrival, and a split at the full
        // length repeats the last count. The plain row, 1365 bytes long, is read 1366 times here.
        for (qsizetype split = 0; split <= arrived; ++split) {
            compareAnswers(streamAndRead(body, spec, {split}, arrived, 256), whole);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("split at %1").arg(split)));
        }
        // One byte at a time, in stretches of a few groups and of one.
        QList<qsizetype> sizes;
        for (qsizetype size = 1; size <= arrived; ++size)
            sizes.append(size);
        // Four characters are one Base64 group, the smallest piece that decodes on its own; 12 are
        // three groups.
        for (const qsizetype stretch : {4, 12}) {
            compareAnswers(streamAndRead(body, spec, sizes, arrived, stretch), whole);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("byte by byte, stretch %1").arg(stretch)));
        }
    }

    // The text is decoded as it arrives, up to the value's end.
    void decodesWhileArriving()
    {
        const QByteArray clip = media(30000);
        const QByteArray text = base64(clip);
        const QByteArray body = "{\"seed\":1,\"video_base64\":\"data:video/mp4;base64," + text + "\"}";
        // Searching with the comma skips the media key, which also contains "base64" but is
        // followed by a quote; the 7 steps over the match itself.
        const qsizetype textBegin = body.indexOf("base64,") + 7;
        QList<qsizetype> sizes;
        // The loop can stop short of the full size; streamAndRead reports the remainder in its
        // last arrival.
        for (qsizetype size = 0; size <= body.size(); size += 1000)
            sizes.append(size);
        StreamedMedia streamed;
        const EngineAnswer answer = streamAndRead(body, videoSpec(), sizes, body.size(), 4096, &streamed);
        QVERIFY(!answer.error);
        QVERIFY(answer.media == clip);
        QCOMPARE(streamed.textBegin, textBegin);
        // All but the last stretch (the one holding the closing quote).
        QVERIFY2(streamed.decodedChars >= text.size() - 4096 - 1000,
                 qPrintable(QString::number(streamed.decodedChars)));
        // Decoding stops at whole groups, so the reader can carry on from this offset without
        // splitting one.
        QCOMPARE(streamed.decodedChars % 4, 0);
        // Four characters give three bytes, so 36864 decoded characters would have to match the
        // first 27648 bytes of the clip.
        QVERIFY(streamed.bytes.startsWith(clip.left(streamed.decodedChars / 4 * 3)));
    }

    void leavesSmallAnswersAlone()
    {
        const QByteArray body = "{\"video_base64\":\"" + base64(media()) + "\"}";
        const QSharedPointer<char> buffer = bufferOf(body);
        // The minimum size equals the answer's size, and that is still too small: the stream joins
        // in above the minimum. An empty source is how it reports having taken no part.
        EngineAnswerStream stream("video_base64", body.size(), 4);
        stream.arrived(buffer, body.size(), body.size());
        const StreamedMedia streamed = AwaitTask::run(stream.finish());
        QVERIFY(!streamed.source);
        QCOMPARE(streamed.decodedChars, 0);
    }

    // Arrivals that are not one answer growing end the stream's part.
    void takesNoPartInAnotherAnswer_data()
    {
        QTest::addColumn<bool>("otherBuffer");
        QTest::addColumn<bool>("shrinking");
        QTest::newRow("another buffer") << true << false;
        QTest::newRow("fewer bytes than before") << false << true;
    }
    void takesNoPartInAnotherAnswer()
    {
        QFETCH(bool, otherBuffer);
        QFETCH(bool, shrinking);
        const QByteArray clip = media();
        const QByteArray body = "{\"video_base64\":\"" + base64(clip) + "\"}";
        const QSharedPointer<char> buffer = bufferOf(body);
        EngineAnswerStream stream("video_base64", 0, 4);
        stream.arrived(buffer, 1200, body.size());
        // The second buffer holds the same bytes, so what gives it away is its address, not its
        // content.
        if (otherBuffer)
            stream.arrived(bufferOf(body), body.size(), body.size());
        if (shrinking)
            stream.arrived(buffer, 1100, body.size());
        // A regular arrival afterwards must not bring the stream back in; the reader then decodes
        // the whole text itself.
        stream.arrived(buffer, body.size(), body.size());
        StreamedMedia streamed = AwaitTask::run(stream.finish());
        QVERIFY(!streamed.source);
        const EngineAnswer answer = EngineAnswerReader::read(QByteArray::fromRawData(buffer.data(), body.size()),
                                                             videoSpec(), std::move(streamed));
        QVERIFY(!answer.error);
        QVERIFY(answer.media == clip);
    }

    // Decoded bytes of another answer than the one read are not used.
    void readerIgnoresBytesOfAnotherAnswer()
    {
        const QByteArray clip = media();
        const QByteArray body = "{\"video_base64\":\"" + base64(clip) + "\"}";
        const QSharedPointer<char> buffer = bufferOf(body);
        EngineAnswerStream stream("video_base64", 0, 4);
        stream.arrived(buffer, body.size(), body.size());
        StreamedMedia streamed = AwaitTask::run(stream.finish());
        // Without decoded characters the check below would pass without testing anything.
        QVERIFY(streamed.decodedChars > 0);
        // Spoils the decoded bytes, so any use of them would show up in the media.
        streamed.bytes.fill('x');
        // body has the same text as buffer but lives in other memory, so the reader has to drop
        // the streamed bytes and decode afresh.
        const EngineAnswer answer = EngineAnswerReader::read(body, videoSpec(), std::move(streamed));
        QVERIFY(!answer.error);
        QVERIFY(answer.media == clip);
    }
};

QTEST_GUILESS_MAIN(TestEngineAnswerStream)
#include "tst_engine_answer_stream.moc"
