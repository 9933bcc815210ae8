#include "model_download_routes.h"

#include "support/fake_http_server.h"
#include "support/fake_model_files.h"
#include "standin_state.h"

namespace {
constexpr qint64 kWeightsBytes = 64 * 1024 * 1024;

// A 1 MiB block repeated: quick to make, so the stand-in starts at once.
QByteArray weights()
{
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 i = 0; i < block.size(); ++i)
        block[i] = char((quint64(i) * 2654435761u >> 11) & 0xFF);
    return block.repeated(int(kWeightsBytes / block.size()));
}
} // namespace

void addModelDownloadRoutes(FakeHttpServer &server, StandinState &)
{
    auto *files = new FakeModelFiles(&server, &server);
    files->addModel(QStringLiteral("realesrgan-x4plus"),
                    {FakeModelFiles::File(QStringLiteral("RealESRGAN_x4plus.pth"), weights())});
    files->setThrottle(256 * 1024, 50); // about 5 MB/s: some 13 s for the whole model
}
