// Times a two-line clamped text (the library card's prompt) given one unbroken word of 200,000 and of 1,000,000 characters: the longest stall of measuring it at a card's widths and painting it. Prints one line.

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

#include "support/bench_support.h"
#include "theme/typography.h"
#include "widgets/common/clamped_text.h"

namespace {

// The longest of: each width a layout asks for, then one paint at the card's width.
double longestStallMs(const QString &text)
{
    ClampedText clamped(text);
    clamped.setMaxLines(2);
    clamped.setFont(Typography::font(TextRole::caption));
    double longest = 0;
    QElapsedTimer step;
    for (int width = 200; width <= 320; width += 40) {
        step.start();
        const int height = clamped.heightForWidth(width);
        Q_UNUSED(height)
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
    }
    clamped.resize(290, 40);
    step.start();
    const QPixmap painted = clamped.grab();
    Q_UNUSED(painted)
    return std::max(longest, step.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    BenchSupport::useThrowawayHome(home);
    QApplication app(argc, argv);
    (void)longestStallMs(QStringLiteral("warm up the fonts"));
    // The first figure is out before the second is timed: a slow build takes minutes for it.
    std::printf("clamped text, longest stall: 200k-character word %.1f ms",
                longestStallMs(QString(200'000, QLatin1Char('x'))));
    std::fflush(stdout);
    std::printf(", 1M-character word %.1f ms\n", longestStallMs(QString(1'000'000, QLatin1Char('x'))));
    return 0;
}
