#pragma once

#include <QString>

// The composer's tests on a model display name and mode (case-sensitive; "contains" is
// a substring test).
namespace ComposerModelKinds {

bool isWan21T2V(const QString &model);
bool isWan21I2V(const QString &model);
bool isWan21FLF2V(const QString &model);
bool isWan21Model(const QString &model);
bool isMiniMaxModel(const QString &model);
// "Wan 2.2 Animate 14B", a Wan 2.1 model, or a name containing "MiniMax".
bool isVideoModel(const QString &model);
bool isVoiceModel(const QString &model);
bool isTryOnModel(const QString &model);
bool isTryOnMode(const QString &mode, const QString &model);
bool isEnhancerModel(const QString &mode, const QString &model);

} // namespace ComposerModelKinds
