/*
 * Reads the provisioning progress of one model and derives the texts shown for it. fromMap works
 * on raw JSON values without a JsonReader, so a progress or flag of an unexpected type falls back
 * to a default. displayName and categoryBadge are worked out from modelId on each call, so they
 * need no refresh when the progress changes.
 */
#include "features/cloud_mode/data/models/model_provisioning_item.h"

#include <QHash>
#include <QStringList>

#include "models/json_conversions.h"

QString provisioningStateText(ProvisioningState state)
{
    // Without a default case a compiler can warn when a new state is not handled here. The return
    // after the switch covers a value outside the enumerators and gives a null string.
    switch (state) {
    case ProvisioningState::provisioning:
        return QStringLiteral("ProvisioningState.provisioning");
    case ProvisioningState::downloadingModel:
        return QStringLiteral("ProvisioningState.downloadingModel");
    case ProvisioningState::ready:
        return QStringLiteral("ProvisioningState.ready");
    case ProvisioningState::failed:
        return QStringLiteral("ProvisioningState.failed");
    }
    return {};
}

namespace {
// Keys have to be lower case, because displayName lowers the id before the lookup. A model is
// listed under a short id and under an id with an owner prefix, both with the same name.
const QHash<QString, QString> &displayNames()
{
    // Built on the first call and shared afterwards. displayName compares iterators from two
    // calls, which works only because both return this same object.
    static const QHash<QString, QString> names{
        {"realesrgan-x4plus", "Real-ESRGAN 4x+"},
        {"amd/realesrgan-x4plus", "Real-ESRGAN 4x+"},
        {"fashn-vton-1.5", "FASHN VTON 1.5"},
        {"fashn-ai/fashn-vton-1.5", "FASHN VTON 1.5"},
        {"breeze-tts-2", "Breeze TTS 2"},
        {"breezeblue/breeze-tts-2", "Breeze TTS 2"},
        {"chatterbox-tts", "Chatterbox TTS"},
        {"resembleai/chatterbox", "Chatterbox TTS"},
        {"sdxl-base-1.0", "SDXL Base 1.0"},
        {"stabilityai/stable-diffusion-xl-base-1.0", "SDXL Base 1.0"},
        {"flux-kontext-dev", "FLUX.1 Kontext [dev]"},
        {"black-forest-labs/flux.1-kontext-dev", "FLUX.1 Kontext [dev]"},
        {"z-image-turbo", "Z-Image Turbo"},
        {"tongyi-mai/z-image-turbo", "Z-Image Turbo"},
        {"qwen-image-2.1", "Qwen-Image 2.1"},
        {"qwen/qwen-image-2.1", "Qwen-Image 2.1"},
        {"wan-2.1-t2v-1.3b", "Wan 2.1 T2V 1.3B"},
        {"wan-ai/wan2.1-t2v-1.3b-diffusers", "Wan 2.1 T2V 1.3B"},
        {"wan-2.1-i2v-14b", "Wan 2.1 I2V 14B"},
        {"wan-ai/wan2.1-i2v-14b-480p-diffusers", "Wan 2.1 I2V 14B"},
        {"wan-2.2-animate-14b", "Wan 2.2 Animate 14B"},
        {"wan-ai/wan2.2-animate-14b", "Wan 2.2 Animate 14B"},
        {"minimax-h3", "MiniMax-H3 Video+Audio"},
        {"minimaxai/minimax-h3", "MiniMax-H3 Video+Audio"},
    };
    return names;
}
} // namespace

ModelProvisioningItem ModelProvisioningItem::fromMap(const QJsonObject &map)
{
    ModelProvisioningItem item;
    item.modelId = JsonConversions::scalarText(map.value(QLatin1String("modelId")));
    const QJsonValue status = map.value(QLatin1String("status"));
    // Lowered so that "Ready" and "ready" compare equal later; a word outside the known statuses
    // is kept.
    item.status = status.isUndefined() || status.isNull() ? QStringLiteral("queued")
                                                          : JsonConversions::scalarText(status).toLower();
    const QJsonValue progress = map.value(QLatin1String("progressPercent"));
    // Only a JSON number counts: the text "45" gives 0.
    item.progressPercent = progress.isDouble() ? progress.toDouble() : 0;
    const QJsonValue error = map.value(QLatin1String("error"));
    if (!error.isUndefined() && !error.isNull())
        item.error = JsonConversions::scalarText(error);
    // A missing key, null, 1 or the text "true" all give false.
    item.loadedInVram = map.value(QLatin1String("loadedInVram")) == QJsonValue(true);
    return item;
}

ModelProvisioningItem ModelProvisioningItem::queued(const QString &modelId)
{
    ModelProvisioningItem item;
    item.modelId = modelId;
    return item;
}

QString ModelProvisioningItem::displayName() const
{
    const auto known = displayNames().constFind(modelId.toLower());
    if (known != displayNames().constEnd())
        return *known;
    // Fallback for ids that are not in the table: "my_new-model" becomes "my new model" and then
    // "My New Model". Only first letters change, the rest keeps its case.
    QString spaced = modelId;
    spaced.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList pieces = spaced.split(QLatin1Char(' '));
    for (QString &piece : pieces) {
        // Two separators in a row leave an empty piece, which has no first character to change. It
        // is kept, so the join restores both spaces.
        if (!piece.isEmpty())
            piece[0] = piece[0].toUpper();
    }
    return pieces.join(QLatin1Char(' '));
}

QString ModelProvisioningItem::categoryBadge() const
{
    // The words are looked for anywhere in the id and the first matching group wins, so the order
    // of the tests matters: an id holding both "tts" and "video" is "Voice AI". "wan-2.1-t2v-1.3b"
    // passes the first three groups and matches "wan".
    const QString id = modelId.toLower();
    auto any = [&id](std::initializer_list<const char *> words) {
        for (const char *word : words) {
            if (id.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    if (any({"esrgan", "enhance"}))
        return QStringLiteral("Upscaler");
    if (any({"vton", "tryon"}))
        return QStringLiteral("Virtual Try-On");
    if (any({"tts", "voice", "chatterbox"}))
        return QStringLiteral("Voice AI");
    if (any({"wan", "minimax", "video"}))
        return QStringLiteral("Video Gen");
    // Also the answer for an empty id or one that matches no word.
    return QStringLiteral("Image Gen");
}
