/*
 * Checks how the camera frame, capture and face metrics records are read from JSON. A test turns
 * inline text into an object with parse, hands it to a record's fromJson, and then looks at the
 * fields or expects a RecordReadError. Two outcomes are kept apart: an absent or null key falls
 * back to a default, while a key of the wrong JSON type makes the whole read throw. An image
 * string that can't be decoded is no type error, so the record is still read and just has no
 * bytes. Slots ending in _data supply the rows that Qt Test feeds to the slot of the same name
 * without the suffix.
 */
#include <QJsonDocument>
#include <QtTest>

#include "models/camera_capture_result.h"
#include "models/camera_face_metrics.h"
#include "models/camera_frame_result.h"
#include "models/record_read_error.h"

namespace {
// Test JSON is written with single quotes for readability.
QJsonObject parse(const QByteArray &json)
{
    // The replacement runs on a copy because json is const. It turns each single quote into a
    // double one, so a test value can't contain an apostrophe: {'width':640} is parsed as
    // {"width":640}.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'));
    // Malformed text gives a null document, which is no object, and neither is a top-level array.
    // Stopping here keeps a typo from turning into an empty object, which would let a test of
    // defaults pass without reading its text.
    if (!document.isObject())
        qFatal("bad test JSON: %s", json.constData());
    return document.object();
}
} // namespace

class TestCameraRecords : public QObject
{
    Q_OBJECT
private slots:
    void frameDefaults()
    {
        // No key is required, so an empty object reads without a throw. The optionals must stay
        // unset instead of holding zero or empty bytes.
        const CameraFrameResult frame = CameraFrameResult::fromJson(parse("{}"));
        QVERIFY(!frame.success);
        QVERIFY(!frame.imageBytes);
        QVERIFY(!frame.width && !frame.height);
        QCOMPARE(frame.feedbackCode, QStringLiteral("unknown"));
        QCOMPARE(frame.feedbackText, QString());
        QVERIFY(!frame.canCapture);
        QVERIFY(!frame.faceMetrics);
        QVERIFY(!frame.error);
    }

    void frameWithEverything()
    {
        const CameraFrameResult frame = CameraFrameResult::fromJson(
            parse("{"
                  "'success': true, 'image_base64': 'aGVsbG8=', 'width': 640.9, 'height': 480,"
                  "'feedback_code': 'centered', 'feedback_text': 'Hold still', 'can_capture': true,"
                  "'faces_count': 1, 'face_metrics': {'bbox': [10.7, 20, 30, 40], 'score': 0.98},"
                  "'error': null}"));
        QVERIFY(frame.success);
        // The record holds the decoded bytes, not the text: aGVsbG8= is base64 for hello.
        QCOMPARE(frame.imageBytes, std::optional<QByteArray>("hello"));
        // A fractional size is accepted and cut, not rounded: 640.9 gives 640, where rounding
        // would give 641.
        QCOMPARE(frame.width, std::optional<int>(640));
        QCOMPARE(frame.height, std::optional<int>(480));
        QCOMPARE(frame.feedbackCode, QStringLiteral("centered"));
        QCOMPARE(frame.feedbackText, QStringLiteral("Hold still"));
        QVERIFY(frame.canCapture);
        QVERIFY(frame.faceMetrics);
        QCOMPARE(frame.faceMetrics->bbox, (QList<int>{10, 20, 30, 40}));
        QVERIFY(!frame.error);
    }

    void frameImageDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("hasImage");
        // Needs strict decoding. Qt's default base64 mode skips characters outside the alphabet,
        // so it would build bytes from the remaining letters and report an image.
        QTest::newRow("invalid base64") << QByteArray("{'success':true,'image_base64':'@@not base64@@'}") << false;
        QTest::newRow("empty text") << QByteArray("{'success':true,'image_base64':''}") << false;
        QTest::newRow("null") << QByteArray("{'success':true,'image_base64':null}") << false;
        // AAEC decodes to the bytes 0, 1 and 2, so an image that starts with a zero byte must
        // still count as present.
        QTest::newRow("valid") << QByteArray("{'success':true,'image_base64':'AAEC'}") << true;
    }
    void frameImageDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, hasImage);
        const CameraFrameResult frame = CameraFrameResult::fromJson(parse(json));
        // Holds for the undecodable row too: a bad image leaves the success flag as it was sent.
        QVERIFY(frame.success);
        QCOMPARE(frame.imageBytes.has_value(), hasImage);
    }

    void frameWrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("success as text") << QByteArray("{'success':'true'}");
        QTest::newRow("image as number") << QByteArray("{'image_base64':5}");
        QTest::newRow("width as text") << QByteArray("{'width':'640'}");
        // frameWithEverything compares no field for this key, yet its type is still checked.
        QTest::newRow("faces_count as text") << QByteArray("{'faces_count':'1'}");
        QTest::newRow("metrics as list") << QByteArray("{'face_metrics':[1,2]}");
        // One wrong element fails the whole frame, so an error inside the nested metrics has to
        // pass through the frame's own read.
        QTest::newRow("bbox element as text") << QByteArray("{'face_metrics':{'bbox':['1']}}");
        QTest::newRow("metrics score as text") << QByteArray("{'face_metrics':{'score':'high'}}");
        QTest::newRow("error as flag") << QByteArray("{'error':true}");
    }
    void frameWrongTypesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(RecordReadError, CameraFrameResult::fromJson(parse(json)));
    }

    void faceMetricsBbox_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<int>>("bbox");
        QTest::newRow("absent") << QByteArray("{}") << QList<int>();
        QTest::newRow("null") << QByteArray("{'bbox':null}") << QList<int>();
        // Truncation goes toward zero on both sides: -1.9 gives -1, where rounding down would give
        // -2, and 2.9 gives 2.
        QTest::newRow("negative truncates toward zero") << QByteArray("{'bbox':[-1.9, 2.9]}") << QList<int>{-1, 2};
        // Converting a double beyond the range of int is undefined behaviour in C++, so the value
        // has to be clamped before the cast.
        QTest::newRow("huge saturates") << QByteArray("{'bbox':[1e30]}") << QList<int>{std::numeric_limits<int>::max()};
    }
    void faceMetricsBbox()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<int>, bbox);
        QCOMPARE(CameraFaceMetrics::fromJson(parse(json)).bbox, bbox);
    }

    void capture()
    {
        const CameraCaptureResult capture = CameraCaptureResult::fromJson(
            parse("{"
                  "'success': true, 'file_name': 'capture_1.jpg', 'feedback_text': 'Captured',"
                  "'image_base64': 'aGk=', 'file_path': '/tmp/x.jpg', 'timestamp': '2024-01-01',"
                  "'width': 640, 'height': 480, 'feedback_code': 'ok', 'can_capture': false,"
                  "'face_metrics': {'bbox': [1, 2, 3, 4]}, 'error': null}"));
        QVERIFY(capture.success);
        QCOMPARE(capture.fileName, QStringLiteral("capture_1.jpg"));
        QCOMPARE(capture.feedbackText, QStringLiteral("Captured"));
        // A capture keeps the text as sent next to the decoded bytes, whereas the frame tests look
        // at bytes alone. Here aGk= stands beside its decoded form, hi.
        QCOMPARE(capture.imageBase64, std::optional<QString>("aGk="));
        QCOMPARE(capture.imageBytes, std::optional<QByteArray>("hi"));

        const CameraCaptureResult empty = CameraCaptureResult::fromJson(parse("{}"));
        QVERIFY(!empty.success);
        QVERIFY(empty.fileName.isEmpty() && empty.feedbackText.isEmpty());
        QVERIFY(!empty.imageBase64 && !empty.imageBytes);

        // Undecodable text stays in imageBase64 while imageBytes is unset, so code that needs a
        // picture must test imageBytes.
        const CameraCaptureResult invalid = CameraCaptureResult::fromJson(parse("{'image_base64':'%%'}"));
        QCOMPARE(invalid.imageBase64, std::optional<QString>("%%"));
        QVERIFY(!invalid.imageBytes);
    }

    // Several of these keys, such as file_path, timestamp and width, are not compared in
    // capture(), but a wrong type in them still makes the read throw.
    void captureWrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("file_path") << QByteArray("{'file_path':1}");
        QTest::newRow("timestamp") << QByteArray("{'timestamp':12}");
        QTest::newRow("width") << QByteArray("{'width':'1'}");
        QTest::newRow("feedback_code") << QByteArray("{'feedback_code':false}");
        // Flags must be JSON booleans; 1 is not taken as true.
        QTest::newRow("can_capture") << QByteArray("{'can_capture':1}");
        QTest::newRow("face_metrics bbox") << QByteArray("{'face_metrics':{'bbox':'x'}}");
        QTest::newRow("error") << QByteArray("{'error':{}}");
        QTest::newRow("file_name") << QByteArray("{'file_name':[]}");
    }
    void captureWrongTypesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(RecordReadError, CameraCaptureResult::fromJson(parse(json)));
    }
};

QTEST_GUILESS_MAIN(TestCameraRecords)
#include "tst_camera_records.moc"
