// The composer end to end: a prompt typed in image, video and voice mode and sent with
// Enter reaches the engine stand-in on the mode's route with the prompt, the model and
// the mode's own settings, and its result shows in the feed.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "fixtures/studio_driver.h"

namespace {

struct EngineRequest
{
    QString method;
    QString path;
    QJsonObject body;
};

// The engine requests the stand-in logged, in order.
QList<EngineRequest> loggedRequests(const QString &fileName)
{
    QList<EngineRequest> requests;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int first = line.indexOf(' ');
        const int second = line.indexOf(' ', first + 1);
        if (first < 0 || second < 0)
            continue;
        requests.append({QString::fromUtf8(line.left(first)),
                         QString::fromUtf8(line.mid(first + 1, second - first - 1)),
                         QJsonDocument::fromJson(line.mid(second + 1)).object()});
    }
    return requests;
}

} // namespace

class TestStudioComposer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logDir;
    QString m_log;
    StudioDriver studio;

    // The last request to `path` whose prompt is `prompt`.
    std::optional<EngineRequest> requestFor(const QString &path, const QString &prompt) const
    {
        std::optional<EngineRequest> found;
        for (const EngineRequest &request : loggedRequests(m_log)) {
            if (request.path == path && request.body.value("prompt").toString() == prompt)
                found = request;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        m_log = m_logDir.filePath(QStringLiteral("bodies.log"));
        studio.standins.extraArguments = {QStringLiteral("--log-bodies"), m_log};
        QVERIFY(studio.startSignedIn());
    }

    void enterSendsTheModesRequest_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("route");
        // Fields of the body with the value they must have (the mode's defaults); a null
        // value: present with any value.
        QTest::addColumn<QJsonObject>("fields");
        // The model the engine is switched to first, when the mode loads one.
        QTest::addColumn<QString>("switchedTo");
        QTest::addColumn<int>("output");

        QTest::newRow("image") << QStringLiteral("Image Mode") << QStringLiteral("a red fox in fresh snow")
                               << QStringLiteral("/generate")
                               << QJsonObject{{"aspect_ratio", "9:16"},
                                              {"steps", 30},
                                              {"guidance_scale", 7},
                                              {"negative_prompt", QJsonValue()},
                                              {"seed", -1}}
                               << QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0")
                               << int(GenerationBubble::Output::picture);
        QTest::newRow("video") << QStringLiteral("Video Mode") << QStringLiteral("waves rolling onto a beach")
                               << QStringLiteral("/wan2_1")
                               << QJsonObject{{"task", "t2v-1.3B"}, {"num_frames", 81},
                                              {"fps", 16},          {"aspect_ratio", "9:16"},
                                              {"width", 480},       {"height", 832},
                                              {"steps", 30},        {"guidance_scale", 5}}
                               << QString() << int(GenerationBubble::Output::video);
        QTest::newRow("voice") << QStringLiteral("Voice Studio") << QStringLiteral("Good evening and welcome.")
                               << QStringLiteral("/voice")
                               << QJsonObject{{"model_name", "Chatterbox TTS"},
                                              {"language", "en"},
                                              {"cfg_weight", 0.5},
                                              {"exaggeration", 0.5}}
                               << QString() << int(GenerationBubble::Output::speech);
    }

    void enterSendsTheModesRequest()
    {
        QFETCH(QString, mode);
        QFETCH(QString, prompt);
        QFETCH(QString, route);
        QFETCH(QJsonObject, fields);
        QFETCH(QString, switchedTo);
        QFETCH(int, output);

        QVERIFY(studio.chooseInComposer(mode));
        QVERIFY(studio.submitPrompt(prompt));
        QVERIFY(studio.waitFor([&] { return requestFor(route, prompt).has_value(); }));
        const QJsonObject body = requestFor(route, prompt)->body;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            QVERIFY2(body.contains(it.key()), qPrintable(it.key()));
            if (!it.value().isNull())
                QCOMPARE(body.value(it.key()).toVariant(), it.value().toVariant());
        }
        if (!switchedTo.isEmpty()) {
            // The last switch before the request names the mode's model.
            QString switched;
            for (const EngineRequest &request : loggedRequests(m_log)) {
                if (request.path == route && request.body.value("prompt").toString() == prompt)
                    break;
                if (request.path == QLatin1String("/models/switch"))
                    switched = request.body.value("model_id").toString();
            }
            QCOMPARE(switched, switchedTo);
        }
        QVERIFY(studio.waitForOutput(prompt, GenerationBubble::Output(output)));
        // The field is empty again for the next prompt.
        QVERIFY(studio.promptField()->text().isEmpty());
    }
};

QTEST_MAIN(TestStudioComposer)
#include "tst_studio_composer.moc"
