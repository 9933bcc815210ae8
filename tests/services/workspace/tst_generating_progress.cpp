// The generating card's clock-driven estimate, percentage, texts and phases.
#include <QtTest>

#include "services/workspace/generating_progress.h"

// Checks the progress card as a pure calculation: at() takes elapsed seconds, a model name and two
// flags, and returns percentage, estimate, phase and texts without waiting on a real clock. The
// name or a flag selects an expected total time, from which percentage and time left follow, while
// the phase changes at set seconds. The tables therefore sit on both sides of those boundaries.
// Further tests cover the detail texts, the long-run behaviour of the percentage and the two
// helpers that turn timestamps into the elapsed text.
class TestGeneratingProgress : public QObject
{
    Q_OBJECT
private slots:
    void card_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<bool>("isAudio");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("estimate");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");

        const QString flux = QStringLiteral("Flux Kontext Dev");
        // An image is expected to take 15 s. The minutes in "Total" are rounded to the nearest, so
        // 15 s reads ~0m while the 35 s of a try-on reads ~1m. Zero elapsed still shows 5 percent,
        // the lower limit.
        QTest::newRow("image t=0") << flux << false << false << qint64(0) << 5 << "Est: ~15s left (Total ~0m)"
                                   << "Elapsed: 00:00"
                                   << "Step 1/3: Encoding Prompt Tokens"
                                   << "GENERATING";
        // Up to the expected total, the percentage is 92 * elapsed / total, cut to a whole number:
        // 92 * 4 / 15 = 24.5 gives 24. The time left is 15 - 4 = 11 s.
        QTest::newRow("image t=4 last encoding second")
            << flux << false << false << qint64(4) << 24 << "Est: ~11s left (Total ~0m)"
            << "Elapsed: 00:04"
            << "Step 1/3: Encoding Prompt Tokens"
            << "GENERATING";
        QTest::newRow("image t=7") << flux << false << false << qint64(7) << 42 << "Est: ~8s left (Total ~0m)"
                                   << "Elapsed: 00:07"
                                   << "Step 2/3: Multi-Step Diffusion"
                                   << "GENERATING";
        QTest::newRow("image t=10 last diffusion second")
            << flux << false << false << qint64(10) << 61 << "Est: ~5s left (Total ~0m)"
            << "Elapsed: 00:10"
            << "Step 2/3: Multi-Step Diffusion"
            << "GENERATING";
        QTest::newRow("image t=11 decode") << flux << false << false << qint64(11) << 67 << "Est: ~4s left (Total ~0m)"
                                           << "Elapsed: 00:11"
                                           << "Step 3/3: High-Res VAE Decode"
                                           << "GENERATING";
        // At elapsed == total nothing is left to count down, so the text switches to "Finalizing",
        // and the percentage has reached exactly 92.
        QTest::newRow("image t=15 finalizing")
            << flux << false << false << qint64(15) << 92 << "Est: Finalizing (~1-2m) (Total ~0m)"
            << "Elapsed: 00:15"
            << "Step 3/3: High-Res VAE Decode"
            << "GENERATING";
        // Past the total the bar creeps instead of following the line: 92 * 35 / 15 would be 214,
        // yet 95 is expected.
        QTest::newRow("image t=35") << flux << false << false << qint64(35) << 95
                                    << "Est: Finalizing (~1-2m) (Total ~0m)"
                                    << "Elapsed: 00:35"
                                    << "Step 3/3: High-Res VAE Decode"
                                    << "GENERATING";
        // Minutes are not folded into hours, so 86400 s / 60 gives 1440:00.
        QTest::newRow("image after a day stays under 99")
            << flux << false << false << qint64(86400) << 97 << "Est: Finalizing (~1-2m) (Total ~0m)"
            << "Elapsed: 1440:00"
            << "Step 3/3: High-Res VAE Decode"
            << "GENERATING";

        const QString miniMax = QStringLiteral("MiniMax Hailuo");
        // isVideo is false here, yet the video status and steps appear: the name alone is enough
        // for MiniMax. Its total is 480 s, hence ~8m 0s.
        QTest::newRow("minimax t=0") << miniMax << false << false << qint64(0) << 5 << "Est: ~8m 0s left (Total ~8m)"
                                     << "Elapsed: 00:00"
                                     << "Step 1/4: Initializing Model in GPU VRAM"
                                     << "RENDERING VIDEO";
        // 480 - 119 = 361 s, shown as 6m 1s, and 92 * 119 / 480 = 22.8 is cut to 22.
        QTest::newRow("minimax t=119") << miniMax << true << false << qint64(119) << 22
                                       << "Est: ~6m 1s left (Total ~8m)"
                                       << "Elapsed: 01:59"
                                       << "Step 1/4: Initializing Model in GPU VRAM"
                                       << "RENDERING VIDEO";
        // One second later the title jumps from step 1 to step 3; this model gets no step 2 at
        // that boundary.
        QTest::newRow("minimax t=120 skips to step 3")
            << miniMax << true << false << qint64(120) << 23 << "Est: ~6m 0s left (Total ~8m)"
            << "Elapsed: 02:00"
            << "Step 3/4: Neural Video Diffusion (Denoising)"
            << "RENDERING VIDEO";
        // 480 - 435 leaves 45 s. The Wan row at 315 of 360 s and the LTX row at 135 of 180 s have
        // the same 45 s left, and all three are in step 4.
        QTest::newRow("minimax t=435") << miniMax << true << false << qint64(435) << 83 << "Est: ~45s left (Total ~8m)"
                                       << "Elapsed: 07:15"
                                       << "Step 4/4: Decoding VAE & Finalizing MP4"
                                       << "RENDERING VIDEO";
        QTest::newRow("minimax t=480") << miniMax << true << false << qint64(480) << 92
                                       << "Est: Finalizing (~1-2m) (Total ~8m)"
                                       << "Elapsed: 08:00"
                                       << "Step 4/4: Decoding VAE & Finalizing MP4"
                                       << "RENDERING VIDEO";

        const QString wan = QStringLiteral("Wan 2.2 Animate");
        // The total is 360 s. This row and the next straddle the first phase change: the
        // percentage is 6 in both (6.1 and 6.4 before cutting), so only the title and the time
        // left tell them apart.
        QTest::newRow("wan t=24") << wan << true << false << qint64(24) << 6 << "Est: ~5m 36s left (Total ~6m)"
                                  << "Elapsed: 00:24"
                                  << "Step 1/4: Analyzing Prompt & Scene Layout"
                                  << "RENDERING VIDEO";
        QTest::newRow("wan t=25") << wan << true << false << qint64(25) << 6 << "Est: ~5m 35s left (Total ~6m)"
                                  << "Elapsed: 00:25"
                                  << "Step 2/4: Initializing Latent Motion Field"
                                  << "RENDERING VIDEO";
        QTest::newRow("wan t=100") << wan << true << false << qint64(100) << 25 << "Est: ~4m 20s left (Total ~6m)"
                                   << "Elapsed: 01:40"
                                   << "Step 3/4: Neural Video Diffusion (Denoising)"
                                   << "RENDERING VIDEO";
        QTest::newRow("wan t=315") << wan << false << false << qint64(315) << 80 << "Est: ~45s left (Total ~6m)"
                                   << "Elapsed: 05:15"
                                   << "Step 4/4: Decoding VAE & Finalizing MP4"
                                   << "RENDERING VIDEO";
        // Nothing in "LTX" selects a video estimate, so the flag has to. The total is then 180 s:
        // 92 * 60 / 180 = 30.7 gives 30.
        QTest::newRow("other video by flag t=60")
            << "LTX" << true << false << qint64(60) << 30 << "Est: ~2m 0s left (Total ~3m)"
            << "Elapsed: 01:00"
            << "Step 3/4: Neural Video Diffusion (Denoising)"
            << "RENDERING VIDEO";
        QTest::newRow("other video t=135")
            << "LTX" << true << false << qint64(135) << 69 << "Est: ~45s left (Total ~3m)"
            << "Elapsed: 02:15"
            << "Step 4/4: Decoding VAE & Finalizing MP4"
            << "RENDERING VIDEO";

        // Voice has a 20 s total: 92 * 7 / 20 = 32.2 gives 32, with 13 s left. This row is
        // recognised by name, the next one by isAudio.
        QTest::newRow("voice t=7") << "Chatterbox TTS" << false << false << qint64(7) << 32
                                   << "Est: ~13s left (Total ~0m)"
                                   << "Elapsed: 00:07"
                                   << "Step 1/2: Synthesizing Phonemes"
                                   << "GENERATING";
        QTest::newRow("voice by flag t=8")
            << "Breeze 2" << false << true << qint64(8) << 36 << "Est: ~12s left (Total ~0m)"
            << "Elapsed: 00:08"
            << "Step 2/2: Neural Audio Rendering"
            << "GENERATING";

        // Three different spellings in these rows must all reach the 35 s try-on total. 14 and 15
        // straddle the first phase change.
        QTest::newRow("try-on t=14") << "FASHN Try-On" << false << false << qint64(14) << 36
                                     << "Est: ~21s left (Total ~1m)"
                                     << "Elapsed: 00:14"
                                     << "Step 1/3: Warping Garment Geometry"
                                     << "GENERATING";
        QTest::newRow("try-on t=15") << "FASHN v1.6" << false << false << qint64(15) << 39
                                     << "Est: ~20s left (Total ~1m)"
                                     << "Elapsed: 00:15"
                                     << "Step 2/3: Diffusion Fabric Inpainting"
                                     << "GENERATING";
        QTest::newRow("try-on t=28") << "Virtual Try-On" << false << false << qint64(28) << 73
                                     << "Est: ~7s left (Total ~1m)"
                                     << "Elapsed: 00:28"
                                     << "Step 3/3: Post-processing Details"
                                     << "GENERATING";
        // The estimate asks try-on first, the phase asks voice first.
        QTest::newRow("voice try-on mix")
            << "Voice Try-On" << false << false << qint64(10) << 26 << "Est: ~25s left (Total ~1m)"
            << "Elapsed: 00:10"
            << "Step 2/2: Neural Audio Rendering"
            << "GENERATING";
        // None of the three lower-case words matches, so the name falls through to the 15 s image
        // case.
        QTest::newRow("substring tests are case-sensitive")
            << "minimax wan voice" << false << false << qint64(0) << 5 << "Est: ~15s left (Total ~0m)"
            << "Elapsed: 00:00"
            << "Step 1/3: Encoding Prompt Tokens"
            << "GENERATING";
    }

    void card()
    {
        QFETCH(QString, model);
        QFETCH(bool, isVideo);
        QFETCH(bool, isAudio);
        QFETCH(qint64, seconds);
        const GeneratingProgress p = GeneratingProgress::at(seconds, model, isVideo, isAudio);
        // QTEST compares with the named column of the current row, and the types must agree, so
        // percent has to stay an int like its column.
        QTEST(p.percent, "percent");
        QTEST(p.estimateLine(), "estimate");
        QTEST(p.elapsedLine(), "elapsed");
        QTEST(p.phaseTitle, "title");
        QTEST(p.statusText(), "status");
        // The table has no column for detail or icon, so here they only need to be present;
        // details() checks some of the wording.
        QVERIFY(!p.phaseDetail.isEmpty());
        QVERIFY(!p.phaseIcon.isEmpty());
    }

    void details_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("detail");
        // 200 s lies in MiniMax's diffusion phase, which starts at 120 s, and the 100 s of the
        // next row lies in Wan's. The two share a title but not a detail text.
        QTest::newRow("minimax frames") << "MiniMax" << qint64(200)
                                        << "Generating 124 synchronized video + audio frames on GPU...";
        QTest::newRow("wan frames") << "Wan 2.2" << qint64(100)
                                    << "Generating 80+ fluid animated frames on GPU cluster...";
        QTest::newRow("minimax warm-up") << "MiniMax" << qint64(3)
                                         << "Warming up 33B foundation weights into HBM2e VRAM...";
    }

    void details()
    {
        QFETCH(QString, model);
        QFETCH(qint64, seconds);
        QTEST(GeneratingProgress::at(seconds, model, false, false).phaseDetail, "detail");
    }

    void infoText()
    {
        // The 8 minutes are the 480 s total. "Flux" below gets a text without any estimate.
        QCOMPARE(
            GeneratingProgress::at(0, "MiniMax", false, false).infoText(),
            QStringLiteral("Generating on Cloud GPU. Est: ~8 mins. Waiting until 100% finished — no timeout limit."));
        QCOMPARE(GeneratingProgress::at(0, "Flux", false, false).infoText(),
                 QStringLiteral("AI is rendering your generation. It will appear here automatically."));
    }

    void percentStaysInRange()
    {
        for (const QString model : {"Flux", "MiniMax", "Wan", "LTX", "Chatterbox", "FASHN"}) {
            // Reset for each model, because every run starts again from the low end.
            int previous = 0;
            // Steps of 7 s up to 19999 s carry each model far beyond its expected total, so the
            // handover from the straight line to the slow creep is covered too.
            for (qint64 t = 0; t < 20000; t += 7) {
                const int percent = GeneratingProgress::at(t, model, false, false).percent;
                // The message joins model and second, for example "Wan140", to identify the
                // failing sample.
                QVERIFY2(percent >= 5 && percent <= 98, qPrintable(model + QString::number(t)));
                // Equal neighbours are allowed, since cutting to whole numbers repeats values; the
                // bar must just not move backwards.
                QVERIFY(percent >= previous);
                previous = percent;
            }
        }
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("one minute five") << qint64(65) << "01:05";
        QTest::newRow("twelve thirty") << qint64(750) << "12:30";
        // 6001 s is 100 minutes and 1 second: the minute field grows to three digits instead of
        // wrapping or being capped.
        QTest::newRow("past 99 minutes") << qint64(100 * 60 + 1) << "100:01";
    }

    void formatDuration()
    {
        QFETCH(qint64, seconds);
        QTEST(GeneratingProgress::_formatDuration(seconds), "text");
    }

    void elapsedSince_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("same moment") << qint64(0) << qint64(0);
        // 7999 ms is 7.999 s and must give 7, not 8, so a second counts once it is complete.
        QTest::newRow("cut toward zero") << qint64(7999) << qint64(7);
        // A negative offset puts the start 30 s after now, and the result is held at 0 instead of
        // going negative.
        QTest::newRow("timestamp later than now") << qint64(-30000) << qint64(0);
    }

    void elapsedSince()
    {
        QFETCH(qint64, offsetMs);
        // Read once and used for both arguments, so the difference is exactly offsetMs however
        // slowly the test runs.
        const QDateTime now = QDateTime::currentDateTime();
        // The offset is subtracted, so a positive one means the generation started that long ago.
        QTEST(GeneratingProgress::elapsedSince(now.addMSecs(-offsetMs), now), "seconds");
    }
};

QTEST_GUILESS_MAIN(TestGeneratingProgress)
#include "tst_generating_progress.moc"
