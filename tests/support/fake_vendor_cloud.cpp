/*
 * Answers an HTTP client with canned market data and with rentals kept in memory. Market routes
 * read the public fields on each request, so a test can change the offers or models between two
 * calls. A successful rent stores an instance and starts a repeating timer; each tick moves that
 * instance one step on and pushes its new state over the status stream, until it is ready or
 * stopped. Stopping settles the charge and takes it from the credits held by the library object,
 * which also sets the limit checked before a rent. Instances, their order, step counters and
 * timers share the instance id as key.
 */
#include "support/fake_vendor_cloud.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

#include "support/fake_status_socket_server.h"
#include "support/fake_vendor_library.h"

namespace {

// The keys built here are the ones the recommend route reads back: modelId to match, sizeGB to add
// up and requiredVramGB to find the largest need.
QJsonObject model(const char *id, const char *name, const char *mode, const char *repo, double size, double vram)
{
    return QJsonObject{{"modelId", id},    {"displayName", name}, {"mode", mode},
                       {"hfRepoId", repo}, {"sizeGB", size},      {"requiredVramGB", vram}};
}

// Offers differ in the arguments alone; the network, driver and disk figures are the same in each.
// The pricing routes and rent() read computeCreditsPerHour, which leaves storage out.
QJsonObject offer(const char *id, const char *gpu, double vram, double reliability, double dlperf,
                  double creditsPerHour, const char *where)
{
    return QJsonObject{{"id", id},
                       {"provider", "vastai"},
                       {"gpuName", gpu},
                       {"vramGB", vram},
                       {"inetUp", 800},
                       {"inetDown", 2000},
                       {"reliability", reliability},
                       {"cudaVersion", 12.4},
                       {"driverVersion", "550.54"},
                       {"geolocation", where},
                       {"directPortCount", 8},
                       {"cpuCores", 16},
                       {"ramGB", 64.0},
                       {"diskGB", 500},
                       {"dlperf", dlperf},
                       {"computeCreditsPerHour", creditsPerHour}};
}

// Rounds to cents of a credit, halves away from zero: 0.9875 becomes 98.75, then 99, then 0.99.
// Quotes and charges both pass through here, so they can be compared at two decimals.
double round2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace

// The server becomes the QObject parent and so deletes the cloud. Server and base path are set
// before the body runs, because installing the routes needs both.
FakeVendorCloud::FakeVendorCloud(FakeHttpServer *server, const QString &basePath)
    : QObject(server), m_server(server), m_basePath(basePath)
{
    models = QJsonArray{
        model("sdxl-base-1.0", "SDXL Base 1.0", "image", "stabilityai/stable-diffusion-xl-base-1.0", 6.9, 12),
        model("chatterbox-tts", "Chatterbox TTS", "voice", "ResembleAI/chatterbox", 1.2, 4),
        model("wan-2.1-t2v-1.3b", "Wan 2.1 T2V 1.3B", "video", "Wan-AI/Wan2.1-T2V-1.3B-Diffusers", 3.5, 12),
    };
    offers = QJsonArray{
        offer("31001", "RTX 3090", 24, 0.97, 38.5, 27.0, "Norway"),
        offer("31002", "RTX 4090", 24, 0.99, 61.2, 39.0, "Netherlands"),
        offer("31003", "A100 80GB", 80, 0.995, 98.0, 112.0, "Finland"),
    };
    gpuSeries = QJsonObject{{"RTX 30", QJsonArray{"3090", "3080", "3060"}},
                            {"RTX 40", QJsonArray{"4090", "4080"}},
                            {"Datacenter", QJsonArray{"A100", "H100"}}};

    m_stream = new FakeStatusSocketServer(this);
    m_stream->attach(server);
    // Sends the current state to a client that has just connected, when the flag is on. The flag
    // is read at each opening, so a test may set it after construction. The index is checked
    // against the recorded URLs, and an instanceId that is absent or unknown sends nothing.
    connect(m_stream, &FakeStatusSocketServer::opened, this, [this](int index) {
        if (!sendsStatusOnOpen || index >= m_stream->connectionUrls().size())
            return;
        const QString id = QUrlQuery(m_stream->connectionUrls().at(index)).queryItemValue(QStringLiteral("instanceId"));
        if (m_instances.contains(id))
            publish(m_instances.value(id));
    });
    m_library = new FakeVendorLibrary(this);
    installMarket();
    installRentals();
    m_library->install();
}

FakeVendorCloud::~FakeVendorCloud() = default;

QUrl FakeVendorCloud::baseUrl() const
{
    // The origin is asked for on each call and just its path is replaced, so the result follows
    // the server's present address.
    QUrl url = m_server->origin();
    url.setPath(m_basePath);
    return url;
}

QList<QJsonObject> FakeVendorCloud::instances() const
{
    // A QHash has no useful order, so the separate id list decides it. That list and m_instances
    // must hold the same ids, or an empty object would turn up here.
    QList<QJsonObject> result;
    for (const auto &id : m_order)
        result.push_back(m_instances.value(id));
    return result;
}

std::optional<QJsonObject> FakeVendorCloud::instance(const QString &id) const
{
    const auto it = m_instances.constFind(id);
    if (it == m_instances.constEnd())
        return std::nullopt;
    return *it;
}

void FakeVendorCloud::putInstance(const QJsonObject &instance)
{
    // An id already present keeps its place in the order and has its object replaced. No timer
    // starts and nothing is pushed, so an instance put in by a test stays in the state it was
    // given until it is stopped or replaced.
    const QString id = instance.value("_id").toString();
    if (!m_instances.contains(id))
        m_order.push_back(id);
    m_instances.insert(id, instance);
}

bool FakeVendorCloud::authorised(const RecordedRequest &request) const
{
    // The prefix match is case-sensitive and includes the space, seven bytes in all, which is why
    // the token starts at offset 7. An empty token is refused before acceptsToken is asked, so
    // that callback does not see one.
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return false;
    const QString token = QString::fromUtf8(header.mid(7));
    if (token.isEmpty())
        return false;
    return !acceptsToken || acceptsToken(token);
}

ScriptedResponse FakeVendorCloud::unauthorised()
{
    return message(401, QStringLiteral("Unauthorized"));
}

ScriptedResponse FakeVendorCloud::data(int status, const QJsonValue &payload)
{
    // Successful payloads sit under "data" and errors carry "message"; the library routes build
    // their answers with the same two helpers.
    return ScriptedResponse::json(status, QJsonObject{{"data", payload}});
}

ScriptedResponse FakeVendorCloud::message(int status, const QString &text)
{
    return ScriptedResponse::json(status, QJsonObject{{"message", text}});
}

QStringList FakeVendorCloud::segmentsAfter(const RecordedRequest &request, const QString &prefix) const
{
    // The path is split while still percent-encoded and decoded piece by piece afterwards. An id
    // sent as a%2Fb therefore stays one segment and comes out as a/b; decoding first would make it
    // two and the callers' size checks would fail. A path that ends right at the prefix gives one
    // empty segment, not an empty list.
    const QString encoded = request.url.path(QUrl::FullyEncoded);
    const QString start = path(prefix);
    if (!encoded.startsWith(start))
        return {};
    QStringList segments = encoded.mid(start.size()).split(QLatin1Char('/'));
    for (auto &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    return segments;
}

QJsonObject FakeVendorCloud::offerById(const QString &id) const
{
    // The first match wins. An empty object stands for "no such offer", which callers test with
    // isEmpty().
    for (const auto &value : offers) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

// None of the market routes asks for a token. Their handlers capture this and look at the fields
// when a request comes in, not when the route is added.
void FakeVendorCloud::installMarket()
{
    m_server->on("GET", path("/health"), [](const RecordedRequest &) {
        return ScriptedResponse::json(200, QJsonObject{{"status", "ok"}});
    });
    m_server->on("GET", path("/models"), [this](const RecordedRequest &) { return data(200, models); });
    m_server->on("POST", path("/models/recommend"), [this](const RecordedRequest &request) {
        const QJsonArray ids = request.json().value("modelIds").toArray();
        QJsonArray selected;
        double total = 0, vram = 0;
        // Walks the catalogue and not the request, so the answer is in catalogue order, an id
        // asked for twice counts once and an unknown id is ignored.
        for (const auto &m : std::as_const(models)) {
            const QJsonObject entry = m.toObject();
            if (!ids.contains(entry.value("modelId")))
                continue;
            selected.push_back(entry);
            total += entry.value("sizeGB").toDouble();
            // Sizes add up on disk, but the GPU memory needed is that of the largest model, not
            // the sum.
            vram = std::max(vram, entry.value("requiredVramGB").toDouble());
        }
        // Adds a fixed 7 GB and 30 percent of the model size, then takes the first plan that fits.
        // SDXL with Chatterbox is 6.9 + 1.2 = 8.1, plus 7 and 2.43 makes 17.53, so 30 GB. A total
        // of 20 gives 33 and so 50 GB. Anything above 50 gets 100, however large it is.
        const double withBuffer = total + 7 + 0.3 * total;
        const int plan = withBuffer <= 30 ? 30 : withBuffer <= 50 ? 50 : 100;
        QJsonArray gpus;
        for (const auto &o : std::as_const(offers)) {
            const QJsonObject entry = o.toObject();
            // An offer with exactly the needed memory qualifies, with a headroom of 0. For a need
            // of 12 the default offers leave 12, 12 and 68. When no model matched the need is 0,
            // so this test holds back no offer.
            if (entry.value("vramGB").toDouble() >= vram)
                gpus.push_back(QJsonObject{{"id", entry.value("id")},
                                           {"name", entry.value("gpuName")},
                                           {"vramGB", entry.value("vramGB")},
                                           {"headroomVramGB", entry.value("vramGB").toDouble() - vram},
                                           {"creditsPerHour", entry.value("computeCreditsPerHour")}});
        }
        return data(200,
                    QJsonObject{{"selectedModels", selected},
                                {"requirements", QJsonObject{{"totalModelSizeGB", total},
                                                             {"baseOverheadGB", 7},
                                                             {"bufferGB", 0.3 * total},
                                                             {"totalWithBufferGB", withBuffer},
                                                             {"maxVramGB", vram}}},
                                {"recommendedStorage", QJsonObject{{"id", QStringLiteral("%1gb").arg(plan)},
                                                                   {"name", QStringLiteral("%1 GB volume").arg(plan)},
                                                                   {"sizeGB", plan}}},
                                {"compatibleGPUs", gpus}});
    });
    m_server->on("GET", path("/gpu/series"), [this](const RecordedRequest &) { return data(200, gpuSeries); });
    m_server->on("GET", path("/gpu/recommended"), [this](const RecordedRequest &request) {
        // A missing or unreadable number turns into 0, which makes the storage part of the price 0
        // as well.
        const int storage = request.query.queryItemValue("storageGB").toInt();
        QJsonArray all;
        for (const auto &o : std::as_const(offers)) {
            QJsonObject entry = o.toObject();
            const double compute = entry.value("computeCreditsPerHour").toDouble();
            // Storage costs 0.01 credits per GB and hour. With 50 GB the first default offer comes
            // to 27.0 + 0.5 = 27.5. The estimate route and rent() work out the same sum, so a
            // change here belongs in those two places too, or the quote and the billed rate drift
            // apart.
            const double storageRate = round2(storage * 0.01);
            entry.insert("storageGB", storage);
            entry.insert("storageCreditsPerHour", storageRate);
            entry.insert("totalCreditsPerHour", round2(compute + storageRate));
            entry.insert("bandwidthDownCreditsPerGB", 0.02);
            entry.insert("bandwidthUpCreditsPerGB", 0.01);
            entry.insert("estimatedDownloadTimeMinutes", 4.5);
            entry.insert("fit", "optimal");
            all.push_back(entry);
        }
        // Keeps the first entry and replaces it just when a later one is strictly better, so on a
        // tie the earlier offer stays.
        auto pick = [&all](auto better) {
            QJsonObject best = all.first().toObject();
            for (const auto &o : std::as_const(all)) {
                if (better(o.toObject(), best))
                    best = o.toObject();
            }
            return best;
        };
        // Builds the comparison for one numeric key: lower wins for prices, higher wins for speed
        // and reliability. The key pointer is kept in the returned lambda, which is fine for
        // string literals as they live for the whole program.
        auto by = [](const char *key, bool lower) {
            return [key, lower](const QJsonObject &a, const QJsonObject &b) {
                return lower ? a.value(key).toDouble() < b.value(key).toDouble()
                             : a.value(key).toDouble() > b.value(key).toDouble();
            };
        };
        // With the default market the cheapest is 31001, while 31003 is both the fastest and the
        // most reliable. The balanced offer is picked by position alone: index 3 / 2 = 1, which is
        // 31002.
        return data(200, QJsonObject{{"cheapestOffer", pick(by("totalCreditsPerHour", true))},
                                     {"fastestOffer", pick(by("dlperf", false))},
                                     {"mostReliableOffer", pick(by("reliability", false))},
                                     {"balancedOffer", all.at(all.size() / 2)},
                                     {"allOffers", all}});
    });
    m_server->on("GET", path("/gpu/pricing/estimate"), [this](const RecordedRequest &request) {
        // An offer removed from the market between listing and pricing gives 404 here, as it does
        // in rent().
        const QJsonObject entry = offerById(request.query.queryItemValue("offerId"));
        if (entry.isEmpty())
            return message(404, QStringLiteral("Offer is no longer available"));
        const int storage = request.query.queryItemValue("storageGB").toInt();
        const double compute = entry.value("computeCreditsPerHour").toDouble();
        const double storageRate = round2(storage * 0.01);
        return data(200, QJsonObject{{"offerId", entry.value("id")},
                                     {"storageGB", storage},
                                     {"computeCreditsPerHour", compute},
                                     {"storageCreditsPerHour", storageRate},
                                     {"totalCreditsPerHour", round2(compute + storageRate)},
                                     {"bandwidthDownCreditsPerGB", 0.02},
                                     {"bandwidthUpCreditsPerGB", 0.01}});
    });
    m_server->on("GET", path("/gpu/rentals/status"),
                 [this](const RecordedRequest &) { return data(200, rentalsStatus); });
}

void FakeVendorCloud::installRentals()
{
    // A raw route hands over the responder, which lets the handler choose when, or whether, an
    // answer is written. The other routes return their response instead.
    m_server->onRaw("POST", path("/gpu/rent"),
                    [this](const RecordedRequest &request, std::shared_ptr<DeferredResponder> responder) {
                        ++rentRequests;
                        // The rent is carried out before the answer mode is looked at. A client
                        // that gets a late, cut or unreadable answer has therefore still made an
                        // instance, which it can find in the list. A refused request goes through
                        // the same mode, so a 401 can be delayed or dropped too.
                        ScriptedResponse answer = authorised(request) ? rent(request) : unauthorised();
                        switch (rentAnswer) {
                        case RentAnswer::normal:
                            responder->write(answer);
                            break;
                        case RentAnswer::late:
                            // The lambda holds its own copies of the responder pointer and the
                            // answer, as the handler has returned by then. With this as context
                            // the call is not made once the cloud is gone.
                            QTimer::singleShot(rentAnswerDelayMs, this,
                                               [responder, answer] { responder->write(answer); });
                            break;
                        case RentAnswer::dropped:
                            // The rent is made; the connection closes before any answer byte.
                            if (QTcpSocket *socket = responder->socket())
                                socket->abort();
                            break;
                        case RentAnswer::unreadable:
                            // Status code stays as rent() gave it; just the body and its type
                            // change, so a client sees a success it cannot parse as JSON.
                            answer.body = "<html>upstream answer cut</html>";
                            answer.contentType = "text/html";
                            responder->write(answer);
                            break;
                        }
                    });
    // Also finds stopped instances, since stop() keeps them in the map; the list route leaves them
    // out.
    m_server->on("GET", path("/gpu/instances/*"), [this](const RecordedRequest &request) {
        if (!authorised(request))
            return unauthorised();
        const QStringList rest = segmentsAfter(request, "/gpu/instances/");
        const auto found = rest.size() == 1 ? instance(rest.first()) : std::nullopt;
        return found ? data(200, *found) : message(404, QStringLiteral("Instance not found"));
    });
    // Has to be added after the wildcard route above, which matches this path too: the newest
    // route wins, and in the other order "me" would be taken for an instance id.
    m_server->on("GET", path("/gpu/instances/me"), [this](const RecordedRequest &request) {
        if (!authorised(request))
            return unauthorised();
        QJsonArray list;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Each entry is a copy, so the charge worked out below goes into the answer and is not
        // stored.
        for (QJsonObject entry : instances()) {
            const QString status = entry.value("status").toString();
            if (status == QLatin1String("stopped"))
                continue;
            // A GPU that is up bills by the second: its charge is the one of now.
            QJsonObject billing = entry.value("billing").toObject();
            // An instance put in by a test without a rental time or an hourly rate keeps the
            // billing it came with.
            if ((status == QLatin1String("ready") || status == QLatin1String("running")) && entry.contains("rentedAtMs")
                && billing.contains("creditsPerHour")) {
                // Integer division drops the part of a second. At 39.5 credits per hour, 90
                // seconds give 39.5 * 90 / 3600 = 0.9875, shown as 0.99.
                const qint64 elapsed = (now - entry.value("rentedAtMs").toInteger()) / 1000;
                billing.insert("creditsCharged",
                               round2(billing.value("creditsPerHour").toDouble() * double(elapsed) / 3600.0));
                entry.insert("billing", billing);
                entry.insert("elapsedSeconds", elapsed);
            }
            list.push_back(entry);
        }
        ScriptedResponse answer = data(200, list);
        // Delays just the list itself; the 401 above goes out without it.
        answer.delayMs = listDelayMs;
        return answer;
    });
    m_server->on("DELETE", path("/gpu/instances/*"), [this](const RecordedRequest &request) {
        if (!authorised(request))
            return unauthorised();
        const QStringList rest = segmentsAfter(request, "/gpu/instances/");
        return rest.size() == 1 ? stop(rest.first()) : message(404, QStringLiteral("Instance not found"));
    });
}

// Checks run in a fixed order, so a request with several faults gets the first that applies:
// rentals paused 503, unknown offer 404, no models 400, too few credits 402. A refusal leaves the
// counters and instances as they were.
ScriptedResponse FakeVendorCloud::rent(const RecordedRequest &request)
{
    const QJsonObject body = request.json();
    // Compares with a JSON true, so a missing key or a value of another type counts as paused.
    if (rentalsStatus.value("rentalsEnabled") != QJsonValue(true))
        return message(503,
                       rentalsStatus.value("message").toString(QStringLiteral("New rentals are paused right now")));
    const QJsonObject chosen = offerById(body.value("offerId").toString());
    if (chosen.isEmpty())
        return message(404, QStringLiteral("Offer is no longer available"));
    const QJsonArray modelIds = body.value("selectedModelIds").toArray();
    // Just the count matters: the ids are not looked up in the catalogue, and an unknown one goes
    // through provisioning like the rest.
    if (modelIds.isEmpty())
        return message(400, QStringLiteral("Select at least one model"));
    const int storage = body.value("storageGB").toInt();
    const double rate = round2(chosen.value("computeCreditsPerHour").toDouble() + storage * 0.01);
    // The balance must cover one full hour, and an exact match is enough. Nothing is taken here;
    // credits are spent in stop().
    if (m_library->credits() < rate)
        return message(402, QStringLiteral("Insufficient credits for one hour of this GPU"));

    // Counts successful rents, so the first id is inst-1. forgetRentals() leaves the counter
    // alone, which keeps ids from coming back within one cloud.
    const QString id = QStringLiteral("inst-%1").arg(++rentCount);
    QJsonArray items;
    for (const auto &m : modelIds)
        items.push_back(QJsonObject{{"modelId", m}, {"status", "queued"}, {"progressPercent", 0}});
    const QJsonObject created{
        {"_id", id},
        {"status", "provisioning"},
        {"gpuType", chosen.value("gpuName")},
        {"offerId", chosen.value("id")},
        {"storageGB", storage},
        {"modelsRequested", modelIds},
        {"progress", QJsonObject{{"message", "Allocating a GPU"}, {"models", items}}},
        {"billing", QJsonObject{{"creditsPerHour", rate}, {"creditsCharged", 0}, {"creditsRefunded", 0}}},
        {"elapsedSeconds", 0},
        {"rentedAtMs", QDateTime::currentMSecsSinceEpoch()},
        {"provisioningLogs", QJsonArray{QJsonObject{{"message", "Rental accepted"}}}},
    };
    putInstance(created);
    // Zero means no step done yet; the first tick makes it 1.
    m_steps.insert(id, 0);
    auto *timer = new QTimer(this);
    // The interval is read once per rental, so changing provisioningStepMs affects later rentals
    // and not those under way.
    timer->setInterval(provisioningStepMs);
    // The id is captured by value because the timer outlives this call. It repeats until advance()
    // reaches ready, or stop() or forgetRentals() removes it.
    connect(timer, &QTimer::timeout, this, [this, id] { advance(id); });
    m_timers.insert(id, timer);
    timer->start();
    return data(201, created);
}

void FakeVendorCloud::forgetRentals()
{
    // The timers are let go before the map is cleared, as it holds the pointers needed to reach
    // them. A tick after that would have advance() store an entry for a forgotten id.
    for (QTimer *timer : std::as_const(m_timers))
        timer->deleteLater();
    m_timers.clear();
    m_steps.clear();
    m_instances.clear();
    m_order.clear();
    m_library->entries.clear();
    m_library->media.clear();
}

// Runs on each timer tick. The JSON values taken out are copies, so the changes have to be put
// back from the inside out: item into items, items into progress, progress into entry and entry
// into m_instances.
void FakeVendorCloud::advance(const QString &id)
{
    QJsonObject entry = m_instances.value(id);
    const int step = m_steps.value(id) + 1;
    m_steps.insert(id, step);
    QJsonObject progress = entry.value("progress").toObject();
    QJsonArray items = progress.value("models").toArray();
    const qint64 elapsed = (QDateTime::currentMSecsSinceEpoch() - entry.value("rentedAtMs").toInteger()) / 1000;
    QJsonObject billing = entry.value("billing").toObject();
    // Recomputed from the rental time rather than added up, so late or uneven ticks do not make
    // the charge drift.
    billing.insert("creditsCharged", round2(billing.value("creditsPerHour").toDouble() * double(elapsed) / 3600.0));
    entry.insert("billing", billing);
    entry.insert("elapsedSeconds", elapsed);

    if (step == 1) {
        progress.insert("message", QStringLiteral("Booting %1").arg(entry.value("gpuType").toString()));
    } else {
        // Two steps per model: half-way, then ready; the instance is ready after the last.
        const int modelStep = step - 2;
        // Step 1 is booting. With two models, steps 2 and 3 give index 0, steps 4 and 5 give index
        // 1, and step 6 gives index 2, past the end, so the instance turns ready. One model takes
        // four steps, or 6 seconds at the default interval.
        const int index = modelStep / 2;
        if (index < items.size()) {
            QJsonObject item = items.at(index).toObject();
            // The odd half of each pair finishes the model: step 2 leaves it at 50 percent, step 3
            // at 100 and loaded.
            const bool done = modelStep % 2 == 1;
            item.insert("status", done ? "ready" : "downloading");
            item.insert("progressPercent", done ? 100 : 50);
            item.insert("loadedInVram", done);
            items.replace(index, item);
            entry.insert("status", "downloading_model");
            progress.insert("message",
                            QStringLiteral("Streaming %1 onto the GPU").arg(item.value("modelId").toString()));
        } else {
            entry.insert("status", "ready");
            entry.insert("gatewayUrl", baseUrl().toString() + QStringLiteral("/gpu/gateway"));
            progress.insert("message", QStringLiteral("Ready"));
            // This code runs inside the timer's own timeout signal, so the timer is deleted later,
            // from the event loop, and not on the spot. Taking it from the map also keeps stop()
            // from handling it again.
            if (QTimer *timer = m_timers.take(id))
                timer->deleteLater();
        }
    }
    progress.insert("models", items);
    entry.insert("progress", progress);
    // Stored before it is pushed, so a client that reacts to the push by asking for the instance
    // gets the same state.
    m_instances.insert(id, entry);
    publish(entry);
}

void FakeVendorCloud::publish(const QJsonObject &entry)
{
    // The models are sent twice, inside progress and at the top level of the details.
    QJsonObject details{{"deviceName", entry.value("gpuType").toString() + QStringLiteral(" · cloud")},
                        {"progress", entry.value("progress")},
                        {"models", entry.value("progress").toObject().value("models")},
                        {"elapsedSeconds", entry.value("elapsedSeconds")},
                        {"billing", entry.value("billing")}};
    if (entry.contains("gatewayUrl"))
        details.insert("gatewayUrl", entry.value("gatewayUrl"));
    // The stream uses upper-case states: downloading_model goes out as DOWNLOADING_MODEL, while
    // the HTTP routes keep lower case.
    m_stream->sendStatus(entry.value("status").toString().toUpper(), details, entry.value("_id").toString());
}

ScriptedResponse FakeVendorCloud::stop(const QString &id)
{
    if (!m_instances.contains(id))
        return message(404, QStringLiteral("Instance not found"));
    // A ready instance has no timer left, so take() gives null and there is nothing to delete. For
    // one still in provisioning this keeps a later tick from overwriting the stopped state.
    if (QTimer *timer = m_timers.take(id))
        timer->deleteLater();
    QJsonObject entry = m_instances.value(id);
    const bool wasReady = entry.value("status").toString() == QLatin1String("ready");
    const qint64 elapsed = (QDateTime::currentMSecsSinceEpoch() - entry.value("rentedAtMs").toInteger()) / 1000;
    QJsonObject billing = entry.value("billing").toObject();
    const double charged = round2(billing.value("creditsPerHour").toDouble() * double(elapsed) / 3600.0);
    // A rental stopped during provisioning gets its whole charge back, so 0 is spent below. A
    // ready one that ran 90 seconds at 39.5 per hour pays 0.99 and gets nothing back.
    const double refunded = wasReady ? 0.0 : charged;
    billing.insert("creditsCharged", charged);
    billing.insert("creditsRefunded", refunded);
    entry.insert("billing", billing);
    entry.insert("status", "stopped");
    entry.insert("elapsedSeconds", elapsed);
    // The stopped entry stays in the map with its final billing, where a lookup by id still finds
    // it.
    m_instances.insert(id, entry);
    m_library->spendCredits(charged - refunded);
    publish(entry);
    return data(200, QJsonObject{{"creditsCharged", charged}, {"creditsRefunded", refunded}});
}
