// The generating card's clock-driven progress, phases and texts.
#include "services/workspace/generating_progress.h"

#include <algorithm>
#include <cmath>

#include "models/model_catalog.h"

namespace {

// Holds pointers to string literals, which live as long as the program, so a Phase can be returned
// by value without owning its text.
struct Phase
{
    const char *icon;
    const char *title;
    const char *detail;
};

// Thresholds are tested in ascending order and the last step is counted back from the estimate.
// With 180 s, step 3 covers 60 to 134 and step 4 starts at 135; with 360 s it starts at 315. A
// MiniMax run stays in step 1 until 120, which is past both early thresholds, so it goes on to
// step 3 and reaches step 4 at 435 of 480.
Phase videoPhase(qint64 t, int estimate, bool miniMax)
{
    if (miniMax && t < 120)
        return {"memory", "Step 1/4: Initializing Model in GPU VRAM",
                "Warming up 33B foundation weights into HBM2e VRAM..."};
    if (t <= 24)
        return {"auto_awesome", "Step 1/4: Analyzing Prompt & Scene Layout",
                "Parsing characters, setting camera motion trajectory..."};
    if (t <= 59)
        return {"movie_filter", "Step 2/4: Initializing Latent Motion Field",
                "Composing initial keyframes and lighting vectors..."};
    if (t < estimate - 45)
        return {"animation", "Step 3/4: Neural Video Diffusion (Denoising)",
                miniMax ? "Generating 124 synchronized video + audio frames on GPU..."
                        : "Generating 80+ fluid animated frames on GPU cluster..."};
    return {"video_file", "Step 4/4: Decoding VAE & Finalizing MP4",
            "Encoding high-definition H.264 video with smooth motion..."};
}

// The limit is inclusive: second 7 is still step 1 and second 8 is step 2, which then lasts
// however long the run takes.
Phase voicePhase(qint64 t)
{
    if (t <= 7)
        return {"graphic_eq", "Step 1/2: Synthesizing Phonemes", "Analyzing pronunciation, rhythm, and tone..."};
    return {"record_voice_over", "Step 2/2: Neural Audio Rendering", "Generating high-fidelity speech waveform..."};
}

Phase tryOnPhase(qint64 t)
{
    if (t <= 14)
        return {"person", "Step 1/3: Warping Garment Geometry", "Aligning clothing fit to person pose and contours..."};
    if (t <= 27)
        return {"brush", "Step 2/3: Diffusion Fabric Inpainting",
                "Blending realistic shadows, folds, and fabric textures..."};
    return {"check_circle", "Step 3/3: Post-processing Details", "Sharpening edges and matching skin tone lighting..."};
}

// With the 15 s estimate, step 1 covers 0 to 4, step 2 covers 5 to 10 and step 3 begins at 11. A
// changed estimate moves only the second limit.
Phase otherPhase(qint64 t, int estimate)
{
    if (t <= 4)
        return {"lightbulb", "Step 1/3: Encoding Prompt Tokens", "Setting up latent canvas and seed configuration..."};
    if (t < estimate - 4)
        return {"palette", "Step 2/3: Multi-Step Diffusion", "Denoising latents into fine details and textures..."};
    return {"image", "Step 3/3: High-Res VAE Decode", "Converting latents to final uncompressed canvas..."};
}

// What the card makes of a generation: a catalogue model by its kind; any other name by
// its words (case-sensitive substrings), as records of earlier runs may hold.
struct Reading
{
    // The flags can overlap, for example video with wan, so the order in which at() tests them
    // decides the outcome. The order here must match the brace initialisers in readingOf().
    bool video, voice, tryOn, miniMax, wan;
};

// The caller's flags can only add a reading: a true isVideo or isAudio holds whatever the model
// is, while false leaves the decision to the catalogue or the name.
Reading readingOf(const QString &modelName, bool isVideo, bool isAudio)
{
    const auto has = [&modelName](const char *part) { return modelName.contains(QLatin1String(part)); };
    if (const ModelEntry *entry = ModelCatalog::find(modelName)) {
        const GenerationKind kind = entry->kind;
        const bool miniMax = kind == GenerationKind::miniMaxVideo;
        // The Wan models' estimate: Wan 2.1 and the Wan 2.2 character animation.
        const bool wan = kind == GenerationKind::wan2_1Video || kind == GenerationKind::characterAnimation;
        return {isVideo || ModelCatalog::isVideo(kind), isAudio || ModelCatalog::isAudio(kind),
                kind == GenerationKind::tryOn, miniMax, wan};
    }
    const bool miniMax = has("MiniMax");
    const bool wan = has("Wan");
    return {isVideo || miniMax || wan, isAudio || has("Chatterbox") || has("Voice"), has("Try-On") || has("FASHN"),
            miniMax, wan};
}

} // namespace

// Computes everything from its arguments and keeps nothing between calls, so a card advances by
// calling it again with a later time. A negative time counts as 0.
GeneratingProgress GeneratingProgress::at(qint64 elapsedSeconds, const QString &modelName, bool isVideo, bool isAudio)
{
    const qint64 t = std::max<qint64>(0, elapsedSeconds);
    const Reading r = readingOf(modelName, isVideo, isAudio);
    const bool miniMax = r.miniMax;
    const bool wan = r.wan;
    const bool video = r.video;
    const bool voice = r.voice;
    const bool tryOn = r.tryOn;

    GeneratingProgress p;
    // The estimate tests try-on before voice; the phases test voice before try-on.
    if (video)
        p.estimateSeconds = miniMax ? 480 : wan ? 360 : 180;
    else if (tryOn)
        p.estimateSeconds = 35;
    else if (voice)
        p.estimateSeconds = 20;
    else
        p.estimateSeconds = 15;
    const int e = p.estimateSeconds;
    // Rounds to the nearest minute: 480 s gives 8 and 35 s gives 1.
    p.totalMinutes = int(std::lround(e / 60.0));

    // Progress is linear up to 0.92 at the estimate, then slows towards 0.98. For 180 s, second 90
    // gives 0.46; 20 s past the estimate gives 0.92 + 0.06 × 0.5 = 0.95. Both parts meet at 0.92,
    // so the bar does not jump.
    double fraction = t < e ? double(t) / e * 0.92 : 0.92 + 0.06 * (1.0 - 1.0 / (1.0 + 0.05 * double(t - e)));
    // The lower bound shows 5% from the start; with 180 s the line overtakes it at second 10.
    p.fraction = std::clamp(fraction, 0.05, 0.98);
    // The small margin keeps 0.92 × 100 from landing on 91.999….
    p.percent = int(std::floor(p.fraction * 100.0 + 1e-9));

    if (t < e) {
        // At least 1 in this branch. With 130 s left the text is "~2m 10s left", with 45 s it is
        // "~45s left"; the seconds are not padded.
        const qint64 r = e - t;
        p.remainingText = QStringLiteral("~");
        if (r >= 60)
            p.remainingText += QString::number(r / 60) + QStringLiteral("m ");
        p.remainingText += QString::number(r % 60) + QStringLiteral("s left");
    } else {
        p.remainingText = QStringLiteral("Finalizing (~1-2m)");
    }
    p.elapsedText = _formatDuration(t);

    // Has no initial value, so each branch below must assign it before its pointers are read.
    Phase phase;
    if (video) {
        p.kind = Kind::video;
        phase = videoPhase(t, e, miniMax);
    } else if (voice) {
        p.kind = Kind::voice;
        phase = voicePhase(t);
    } else if (tryOn) {
        p.kind = Kind::tryOn;
        phase = tryOnPhase(t);
    } else {
        p.kind = Kind::other;
        phase = otherPhase(t, e);
    }
    p.phaseIcon = QString::fromLatin1(phase.icon);
    p.phaseTitle = QString::fromUtf8(phase.title);
    p.phaseDetail = QString::fromUtf8(phase.detail);
    return p;
}

QString GeneratingProgress::statusText() const
{
    return isVideoKind() ? QStringLiteral("RENDERING VIDEO") : QStringLiteral("GENERATING");
}

QString GeneratingProgress::elapsedLine() const
{
    return QStringLiteral("Elapsed: ") + elapsedText;
}

QString GeneratingProgress::estimateLine() const
{
    // While counting down this reads like "Est: ~2m 10s left (Total ~3m)". The total is fixed for
    // the run and only the remaining part changes.
    return QStringLiteral("Est: ") + remainingText + QStringLiteral(" (Total ~") + QString::number(totalMinutes)
           + QStringLiteral("m)");
}

QString GeneratingProgress::infoText() const
{
    if (isVideoKind())
        return QStringLiteral("Generating on Cloud GPU. Est: ~") + QString::number(totalMinutes)
               + QStringLiteral(" mins. Waiting until 100% finished — no timeout limit.");
    return QStringLiteral("AI is rendering your generation. It will appear here automatically.");
}

// An invalid time, or a start later than now, gives 0 and not a negative age. Milliseconds are cut
// down to whole seconds, so 1999 ms is 1.
qint64 GeneratingProgress::elapsedSince(const QDateTime &timestamp, const QDateTime &now)
{
    if (!timestamp.isValid() || !now.isValid())
        return 0;
    const qint64 ms = timestamp.msecsTo(now);
    return ms <= 0 ? 0 : ms / 1000;
}

// Pads both parts to two digits: 75 gives "01:15". Minutes do not roll over into hours, so 3600
// gives "60:00" and 6000 gives "100:00".
QString GeneratingProgress::_formatDuration(qint64 seconds)
{
    const qint64 t = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(t / 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'));
}
