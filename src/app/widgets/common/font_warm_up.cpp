// Draws a sample of each text role's font and of the icon font once, in idle turns.
#include "widgets/common/font_warm_up.h"

#include <QPainter>
#include <QPixmap>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"

namespace {

bool g_done = false;

// Sizes of the icon font that the workspace draws most.
constexpr int kIconSizes[] = {14, 16, 18, 20};

} // namespace

namespace FontWarmUp {

IdleWork::Piece piece()
{
    return [next = 0](const QDeadlineTimer &deadline) mutable {
        if (g_done)
            return true;
        constexpr int roles = int(TextRole::count);
        constexpr int icons = int(std::size(kIconSizes));
        QPixmap scratch(160, 32);
        QPainter painter(&scratch);
        while (next < roles + icons) {
            if (next < roles) {
                painter.setFont(Typography::font(TextRole(next)));
                painter.drawText(0, 24, QStringLiteral("Halvex Studio 0123456789 ★ · …"));
            } else if (MaterialIcons::isAvailable()) {
                painter.setFont(MaterialIcons::font(kIconSizes[next - roles]));
                painter.drawText(0, 24, QStringLiteral("history"));
            }
            ++next;
            if (deadline.hasExpired())
                break;
        }
        g_done = next >= roles + icons;
        return g_done;
    };
}

bool isDone()
{
    return g_done;
}

} // namespace FontWarmUp
