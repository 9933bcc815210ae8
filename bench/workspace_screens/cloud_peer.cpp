// The vendor's cloud market for the workspace screens bench: models, offers that change between answers, instances.
#include "cloud_peer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "features/cloud_mode/data/models/cloud_model_catalog.h"
#include "support/bench_support.h"

namespace CloudPeer {

namespace {

// Wraps a payload in the envelope that the successful answers share, {"success":true,"data":...};
// /health alone goes without it.
QByteArray data(const QJsonValue &payload)
{
    return QJsonDocument(QJsonObject{{"success", true}, {"data", payload}}).toJson(QJsonDocument::Compact);
}

// Built from the program's own catalog, so the ids served here are ones it knows, and a change to
// the catalog shows up without an edit.
QJsonArray models()
{
    QJsonArray list;
    for (const CloudModel &model : cloudModelCatalog())
        list.append(QJsonObject{{"modelId", model.modelId},
                                {"displayName", model.displayName},
                                {"mode", model.mode},
                                {"hfRepoId", model.hfRepoId},
                                {"sizeGB", model.sizeGB},
                                {"requiredVramGB", model.requiredVramGB}});
    return list;
}

// Offer `index` of the market's `answer`-th answer.
QJsonObject offer(int index, int answer)
{
    // `gpus` and `vram` are read with the same `kind`, so their entries must stay in step, and all
    // three tables need ten entries for the modulo 10 below.
    static const char *const gpus[] = {"RTX 3090",  "RTX 4090", "A100 80GB", "RTX A6000", "L40S",
                                       "H100 80GB", "RTX 3080", "RTX 4080",  "A40",       "RTX 5090"};
    static const double vram[] = {24, 24, 80, 48, 48, 80, 10, 16, 48, 32};
    static const char *const places[] = {"Norway", "Netherlands",       "Finland", "Canada, CA",
                                         "Japan",  "United States, TX", "Germany", "Poland",
                                         "Sweden", "Singapore"};
    const int kind = index % 10;
    // The price depends only on the two arguments, so runs can be compared. Only every fifth index
    // gets dearer, by 0.25 an answer: index 25 in answer 2 is kind 5, so 18 + 47.5 + 4 + 0.5 =
    // 70.0, and 70.5 with storage. The other offers keep their price from answer to answer.
    const double compute = 18.0 + 9.5 * kind + (index % 7) + ((index % 5 == 0) ? 0.25 * answer : 0.0);
    return QJsonObject{{"id", QString::number(50000 + index)},
                       {"provider", "vastai"},
                       {"gpuName", gpus[kind]},
                       {"vramGB", vram[kind]},
                       {"inetUp", 400 + 37 * (index % 11)},
                       {"inetDown", 900 + 113 * (index % 13)},
                       {"reliability", 0.95 + 0.004 * (index % 12)},
                       {"cudaVersion", 12.4},
                       {"driverVersion", "550.54"},
                       {"geolocation", places[(index / 10 + kind) % 10]},
                       {"directPortCount", 8},
                       {"cpuCores", 8 + 4 * (index % 6)},
                       {"ramGB", 32.0 + 16 * (index % 4)},
                       {"diskGB", 250 + 50 * (index % 8)},
                       {"dlperf", 20.0 + 8.5 * kind + 0.3 * (index % 9)},
                       {"headroomVramGB", vram[kind] - 12},
                       {"fit", vram[kind] >= 24 ? "optimal" : "tight"},
                       {"storageGB", 50},
                       {"computeCreditsPerHour", compute},
                       {"storageCreditsPerHour", 0.5},
                       {"totalCreditsPerHour", compute + 0.5},
                       {"bandwidthDownCreditsPerGB", 0.02},
                       {"bandwidthUpCreditsPerGB", 0.01},
                       {"estimatedDownloadTimeMinutes", 3.0 + 0.5 * (index % 6)}};
}

// Each answer moves the window of offers on by three. With a count of 10, answer 0 holds indices 0
// to 9 and answer 1 holds 3 to 12: three offers go, three are new, and seven stay under the same
// id, one place in three further up the list.
QJsonObject market(int count, int answer)
{
    QJsonArray all;
    for (int i = 0; i < count; ++i)
        all.append(offer(3 * answer + i, answer));
    // Finds the offer with the lowest or highest value of `key` in one pass. The comparison is
    // strict, so the earliest of equals wins: reliability repeats every 12 indices, so among
    // indices 0 to 39 both 11 and 23 have 0.994, and 11 is picked.
    const auto pick = [&all](const char *key, bool lowest) {
        QJsonObject best = all.first().toObject();
        for (const QJsonValue &value : std::as_const(all)) {
            const double a = value.toObject().value(key).toDouble(), b = best.value(key).toDouble();
            if (lowest ? a < b : a > b)
                best = value.toObject();
        }
        return best;
    };
    // The balanced offer is not worked out from any figure: it is the one in the middle of the
    // list, all.at(5) of 10.
    return QJsonObject{{"cheapestOffer", pick("totalCreditsPerHour", true)},
                       {"fastestOffer", pick("dlperf", false)},
                       {"mostReliableOffer", pick("reliability", false)},
                       {"balancedOffer", all.at(all.size() / 2)},
                       {"allOffers", all}};
}

// The same on every call. The requirements are constants that add up (6.9 + 7 + 2.07 = 15.97) and
// don't follow the model listed beside them, which is the catalog's first.
QJsonObject recommendation()
{
    QJsonArray tiers;
    // Both lists inside the loop need an entry for each `i`; the price climbs by 30 a tier: 27,
    // 57, 87, 117.
    for (int i = 0; i < 4; ++i)
        tiers.append(QJsonObject{{"id", QStringLiteral("tier-%1").arg(i)},
                                 {"name", QStringList{"RTX 3090", "RTX 4090", "A100 80GB", "H100 80GB"}.at(i)},
                                 {"vramGB", QJsonArray{24, 24, 80, 80}.at(i)},
                                 {"headroomVramGB", 12},
                                 {"creditsPerHour", 27.0 + 30 * i}});
    return QJsonObject{{"selectedModels", QJsonArray{models().first()}},
                       {"requirements", QJsonObject{{"totalModelSizeGB", 6.9},
                                                    {"baseOverheadGB", 7},
                                                    {"bufferGB", 2.07},
                                                    {"totalWithBufferGB", 15.97},
                                                    {"maxVramGB", 12}}},
                       {"recommendedStorage", QJsonObject{{"id", "30gb"}, {"name", "30 GB volume"}, {"sizeGB", 30}}},
                       {"compatibleGPUs", tiers}};
}

// Only the second instance's message changes, from 10% in answer 0 to 15% in answer 5. Its status
// stays "provisioning" whatever the percentage, so polling never sees it finish.
QJsonArray instances(int answer)
{
    return QJsonArray{
        QJsonObject{{"_id", "inst-1"},
                    {"gpuType", "RTX 4090"},
                    {"status", "running"},
                    {"billing", QJsonObject{{"creditsPerHour", 39.5}, {"creditsCharged", 12.25}}}},
        QJsonObject{{"_id", "inst-2"},
                    {"gpuType", "A100 80GB"},
                    {"status", "provisioning"},
                    {"progress", QJsonObject{{"message", QStringLiteral("Streaming weights: %1%").arg(10 + answer)}}},
                    {"billing", QJsonObject{{"creditsPerHour", 112.5}, {"creditsCharged", 0.0}}}}};
}

} // namespace

// Runs the event loop until the application quits and returns its exit code, or 1 at once when
// there is no listening server.
int serve(int offers, int delayMs)
{
    // Ready-made JSON text: the /users/me branch joins it into the envelope as it stands, without
    // data(), so it has to stay valid JSON by itself.
    const QByteArray user = "{\"_id\":\"u-bench\",\"username\":\"bench\",\"email\":\"bench@halvex.test\","
                            "\"isPublicProfile\":true,\"storageQuotaGB\":20,\"storageUsedGB\":0,\"credits\":250}";
    QTcpServer *server = BenchSupport::listenForTheParent();
    if (!server)
        return 1;
    // The handler captures by value, so the counts sit behind shared pointers to carry over from
    // one request to the next. They are separate: polling the instances doesn't move the market
    // on.
    auto answers = std::make_shared<int>(0);
    auto instanceAnswers = std::make_shared<int>(0);
    BenchSupport::serveWholeRequests(server, [=](QTcpSocket &socket, const QByteArray &request) {
        const QByteArray line = request.left(request.indexOf("\r\n"));
        // Takes the second word of the request line and drops the query: "GET
        // /ai-api/api/v1/gpu/series?x=1 HTTP/1.1" gives "/ai-api/api/v1/gpu/series", and the next
        // line leaves "/gpu/series".
        const QByteArray path = line.mid(line.indexOf(' ') + 1).split(' ').first().split('?').first();
        // The prefix is cut by its length, without being compared.
        const QByteArray route = path.mid(QByteArray("/ai-api/api/v1").size());
        int status = 200;
        QByteArray body;
        if (route == "/health")
            body = "{\"status\":\"ok\"}";
        else if (route == "/models")
            body = data(models());
        else if (route == "/models/recommend")
            body = data(recommendation());
        else if (route == "/gpu/recommended")
            body = data(market(offers, (*answers)++));
        else if (route == "/gpu/series")
            body = data(QJsonObject{{"RTX 30", QJsonArray{"3090", "3080"}},
                                    {"RTX 40", QJsonArray{"4090", "4080"}},
                                    {"Datacenter", QJsonArray{"A100", "H100", "L40S", "A40", "A6000"}}});
        else if (route == "/gpu/rentals/status")
            body = data(QJsonObject{{"rentalsEnabled", true}});
        else if (route == "/gpu/instances/me")
            body = data(instances((*instanceAnswers)++));
        else if (route == "/users/me")
            body = "{\"success\":true,\"data\":" + user + "}";
        else
            status = 404, body = "{\"success\":false,\"message\":\"Not found\"}";
        // The timer delays the answer without blocking the loop, so requests that arrive together
        // wait side by side instead of one after another. The body is already built, so the counts
        // follow the order of arrival. With the socket as context, an answer is dropped if its
        // connection is destroyed in the meantime.
        QTimer::singleShot(delayMs, &socket,
                           [socket = QPointer<QTcpSocket>(&socket), answer = BenchSupport::jsonAnswer(body, status)] {
                               if (socket)
                                   socket->write(answer);
                           });
    });
    return QCoreApplication::exec();
}

} // namespace CloudPeer
