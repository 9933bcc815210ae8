/*
 * Serves a generated PNG for a seed and size given in the URL.
 */
#include <QStringList>

#include "support/fake_http_server.h"
#include "support/generated_media.h"
#include "standin_state.h"
#include "vendor_routes.h"

void addPlaceholderImageRoutes(FakeHttpServer &server, StandinState &)
{
    // GET /placeholder/seed/<seed>/<width>/<height>
    server.on("GET", "/placeholder/seed/*", [](const RecordedRequest &request) {
        // "/placeholder/seed/7/1600/900" splits into five parts, with the seed at index 2.
        const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        bool okSeed = false, okWidth = false, okHeight = false;
        const quint32 seed = parts.value(2).toUInt(&okSeed);
        const int width = parts.value(3).toInt(&okWidth);
        const int height = parts.value(4).toInt(&okHeight);
        // Parts that are absent read as empty text and fail to parse, so short paths end here too.
        if (parts.size() != 5 || !okSeed || !okWidth || !okHeight || width < 1 || height < 1 || width > 4096
            || height > 4096)
            return ScriptedResponse::text(404, "Not found");
        // Keep the answer small: the mock shows it scaled anyway.
        const int scale = qMax(1, qMax(width, height) / 512);
        // Whole-number scaling: 1600 x 900 is divided by 3 and sent as 533 x 300, while sides up
        // to 1023 stay unscaled.
        return ScriptedResponse::text(200, GeneratedMedia::png(width / scale, height / scale, seed), "image/png");
    });
}
