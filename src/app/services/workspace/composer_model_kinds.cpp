// The composer's model kinds: video, voice, try-on and enhancer tests on a name.
#include "services/workspace/composer_model_kinds.h"

namespace ComposerModelKinds {

// Sorts a model name, and for some tests the mode, into kinds by plain string comparison, with no
// state. The broader tests build on the narrower ones.
bool isWan21T2V(const QString &model)
{
    return model == QLatin1String("Wan 2.1 T2V 1.3B");
}

bool isWan21I2V(const QString &model)
{
    return model == QLatin1String("Wan 2.1 I2V 14B");
}

bool isWan21FLF2V(const QString &model)
{
    return model == QLatin1String("Wan 2.1 FLF2V 14B");
}

bool isWan21Model(const QString &model)
{
    return isWan21T2V(model) || isWan21I2V(model) || isWan21FLF2V(model);
}

bool isMiniMaxModel(const QString &model)
{
    return model.contains(QLatin1String("MiniMax"));
}

bool isVideoModel(const QString &model)
{
    // MiniMax is matched by substring and the Wan names exactly, so a new Wan name needs its own
    // test.
    return model == QLatin1String("Wan 2.2 Animate 14B") || isWan21Model(model) || isMiniMaxModel(model);
}

bool isVoiceModel(const QString &model)
{
    return model.contains(QLatin1String("Chatterbox")) || model.contains(QLatin1String("Breeze"));
}

bool isTryOnModel(const QString &model)
{
    return model.contains(QLatin1String("FASHN"));
}

bool isTryOnMode(const QString &mode, const QString &model)
{
    // Either side is enough: a FASHN model counts even in "Image Mode".
    return mode == QLatin1String("Virtual Try-On") || isTryOnModel(model);
}

bool isEnhancerModel(const QString &mode, const QString &model)
{
    // An enhancer mode counts whatever the model is, even an empty name.
    return model.contains(QLatin1String("Real-ESRGAN")) || mode == QLatin1String("AI Enhancer")
        || mode == QLatin1String("Enhancer");
}

} // namespace ComposerModelKinds
