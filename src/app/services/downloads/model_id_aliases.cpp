/*
 * Turns the names a model may go by into one canonical id, and decides whether an id has a form
 * that can name a folder. The names sit in a hash that is built once from constant rows and then
 * shared read-only. Lookup is exact, so text has to be lower-cased first: "Qwen/Qwen-Image-2.1" is
 * found only as "qwen/qwen-image-2.1", which gives "qwen-image-2.1". The form check does not
 * consult the hash, so passing it does not mean the model is known.
 */
#include "services/downloads/model_id_aliases.h"

#include <QRegularExpression>

#include <utility>

namespace ModelIdAliases {

const QHash<QString, QString> &_idMapping()
{
    // Alias (lower case) to canonical id, 43 rows.
    static constexpr std::pair<const char *, const char *> rows[] = {
        {"real-esrgan x4plus", "realesrgan-x4plus"},
        {"realesrgan x4plus", "realesrgan-x4plus"},
        {"realesrgan-x4plus", "realesrgan-x4plus"},
        {"amd/realesrgan-x4plus", "realesrgan-x4plus"},
        {"real-esrgan anime 6b", "realesrgan-anime-6b"},
        {"fashn vton 1.5", "fashn-vton-1.5"},
        {"fashn-vton-1.5", "fashn-vton-1.5"},
        {"fashn-ai/fashn-vton-1.5", "fashn-vton-1.5"},
        {"breeze tts 2", "breeze-tts-2"},
        {"breeze-tts-2", "breeze-tts-2"},
        {"breezeblue/breeze-tts-2", "breeze-tts-2"},
        {"chatterbox tts", "chatterbox-tts"},
        {"chatterbox multilingual v3", "chatterbox-tts"},
        {"chatterbox multilingual", "chatterbox-tts"},
        {"chatterbox-tts", "chatterbox-tts"},
        {"resembleai/chatterbox", "chatterbox-tts"},
        {"sdxl base 1.0", "sdxl-base-1.0"},
        {"sdxl-base-1.0", "sdxl-base-1.0"},
        {"stabilityai/stable-diffusion-xl-base-1.0", "sdxl-base-1.0"},
        {"flux.1 kontext [dev]", "flux-kontext-dev"},
        {"flux-kontext-dev", "flux-kontext-dev"},
        {"black-forest-labs/flux.1-kontext-dev", "flux-kontext-dev"},
        {"z-image turbo", "z-image-turbo"},
        {"z-image-turbo", "z-image-turbo"},
        {"tongyi-mai/z-image-turbo", "z-image-turbo"},
        {"qwen-image 2.1", "qwen-image-2.1"},
        {"qwen-image-2.1", "qwen-image-2.1"},
        {"qwen/qwen-image-2.1", "qwen-image-2.1"},
        {"wan 2.1 t2v 1.3b", "wan-2.1-t2v-1.3b"},
        {"wan-2.1-t2v-1.3b", "wan-2.1-t2v-1.3b"},
        {"wan-ai/wan2.1-t2v-1.3b-diffusers", "wan-2.1-t2v-1.3b"},
        {"wan 2.1 i2v 14b", "wan-2.1-i2v-14b"},
        {"wan-2.1-i2v-14b", "wan-2.1-i2v-14b"},
        {"wan-ai/wan2.1-i2v-14b-480p-diffusers", "wan-2.1-i2v-14b"},
        {"wan 2.2 animate 14b", "wan-2.2-animate-14b"},
        {"wan-2.2-animate-14b", "wan-2.2-animate-14b"},
        {"wan-ai/wan2.2-animate-14b", "wan-2.2-animate-14b"},
        {"minimax-h3 video+audio", "minimax-h3"},
        {"minimax-h3", "minimax-h3"},
        {"minimaxai/minimax-h3", "minimax-h3"},
        {"wan 2.1 flf2v 14b", "wan-2.1-flf2v-14b"},
        {"wan-2.1-flf2v-14b", "wan-2.1-flf2v-14b"},
        {"wan-ai/wan2.1-flf2v-14b-720p-diffusers", "wan-2.1-flf2v-14b"},
    };
    // Built on the first call; the language makes threads that arrive meanwhile wait, so no lock
    // is needed here.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> mapping;
        // An insert replaces an earlier value, so if an alias were listed twice, the later row
        // would win silently.
        for (const auto &[alias, canonical] : rows)
            mapping.insert(QString::fromUtf8(alias), QString::fromUtf8(canonical));
        return mapping;
    }();
    return table;
}

bool isCanonicalForm(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._-]*$"));
    // Fixed names of the catalogue, never text from outside: each is one plain folder name.
    static const QStringList folderNamedModels{QStringLiteral("Lightricks LTX-Video")};
    // Tested first because the capitals and the space in such a name would fail the pattern.
    if (folderNamedModels.contains(id))
        return true;
    // The pattern alone would accept "a..b", since dots are allowed after the first character; the
    // second test refuses it.
    return pattern.match(id).hasMatch() && !id.contains(QLatin1String(".."));
}

} // namespace ModelIdAliases
