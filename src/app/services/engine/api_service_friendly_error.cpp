// The sentence the user sees for an engine failure.
#include "services/engine/api_service.h"

namespace {
// Case-sensitive, and a match anywhere in the text counts.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

// Removes one prefix at most: "Exception: Error: no memory" becomes "Error: no memory". The first
// one in the list that fits is taken.
QString withoutPrefix(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix)))
            return text.mid(qsizetype(qstrlen(prefix)));
    }
    return text;
}
} // namespace

// The tests run from top to bottom and the first match wins, so their order is part of the result.
// A text with both "TimeoutException" and "Connection refused" gets the time-out sentence, and a
// traceback that contains a known phrase gets that phrase's sentence instead of one of its own
// lines.
QString ApiService::formatFriendlyError(const QString &error, const QString &address)
{
    static const QString fileMarker = QStringLiteral("File \"");
    // On a rented GPU the advice to switch to "Rent GPU" is wrong: the user is there already.
    const bool local = isLocalAddress(address);
    if (containsAny(error, {"Cannot copy out of meta tensor", "NotImplementedError"}))
        return QStringLiteral("The AI engine is initializing model weights. Please click Retry in a few seconds.");
    // Has to come before the next test, which looks for the same phrase and would tell a user with
    // a rented GPU to rent one.
    if (!local && error.contains(QLatin1String("GPU Engine unreachable")))
        return QStringLiteral("The engine on your cloud GPU could not be reached. It may still be starting: please "
                              "retry in a moment, or check the instance on the GPU page.");
    if (containsAny(error, {"No active GPU instance found", "GPU Engine unreachable"}))
        return QStringLiteral(
            "No cloud GPU is currently running. Click \"Rent GPU\" at the top to launch your cloud engine.");
    if (error.contains(QLatin1String("TimeoutException"))) {
        if (!local)
            return QStringLiteral("Video generation timed out while waiting for Cloud GPU. The model is processing "
                                  "high-resolution diffusion; you can retry with fewer steps (e.g. 15-20) or wait for "
                                  "model warming.");
        return QStringLiteral(
            "Generation took longer than expected on CPU. Tip: Click \"Rent GPU\" at the top for instant 2-second generations, or retry.");
    }
    // These phrases come from the engine's own messages, so a reworded message there would fall
    // through to the later tests.
    if (containsAny(
            error, {"Engine has no model loaded", "No AI model is currently loaded", "previous model switch failed"})) {
        if (!local)
            return QStringLiteral(
                "No AI model is currently loaded on your cloud GPU. Please select a model from the left sidebar.");
        return QStringLiteral(
            "No AI model is currently loaded. Please select a model from the left sidebar, or switch to \"Rent GPU\" for instant cloud generation.");
    }
    if (containsAny(error, {"SocketException", "Connection refused"})) {
        if (!local)
            return QStringLiteral("Could not connect to your cloud GPU. Please check the instance on the GPU page, "
                                  "then retry.");
        return QStringLiteral(
            "Could not connect to the engine. Please verify the engine is running or switch to \"Rent GPU\".");
    }
    if (containsAny(error, {"503", "Service Unavailable"})) {
        if (!local)
            return QStringLiteral("Your cloud GPU is currently busy or initializing. Please retry in a moment.");
        return QStringLiteral(
            "The engine is currently busy or initializing. Please retry in a moment, or switch to \"Rent GPU\".");
    }
    // An answer the studio could not read: its details go to the log, not to the user.
    if (error.startsWith(QLatin1String("FormatException"))) {
        return local ? QStringLiteral("The engine sent an answer the studio could not read. Please retry.")
                     : QStringLiteral("Your cloud GPU sent an answer the studio could not read. Please retry.");
    }
    // Plain text without traceback marks is shown as it came, apart from the prefix: "Error: out
    // of memory" becomes "out of memory".
    if (!error.contains(fileMarker) && !error.contains(QLatin1String("Traceback")))
        return withoutPrefix(error, {"Exception: ", "Error: "});

    // A traceback: its first line that is neither a location nor the header.
    for (const QString &line : error.split(QLatin1Char('\n'))) {
        if (line.contains(fileMarker) || line.contains(QLatin1String("Traceback")) || line.trimmed().isEmpty())
            continue;
        // "RuntimeError: " is dropped only here; in a text without traceback marks it stays.
        return withoutPrefix(line, {"Exception: ", "Error: ", "RuntimeError: "}).trimmed();
    }
    // Reached when every line was skipped, for example when the text holds only the header and a
    // location.
    return QStringLiteral("Generation could not be completed. Please try again.");
}
