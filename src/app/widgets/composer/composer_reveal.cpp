// The fade-in of the composer's tuning panel and negative prompt row.
#include "widgets/composer/composer_reveal.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include "widgets/common/animated_value.h"

namespace {

// Fades a row in through an opacity effect driven by an AnimatedValue. The animation is a child of
// the row, found again by this name, so it is created once and goes away with the row, while the
// effect is made anew for each showing.
const char *const kFadeName = "composerRevealFade";

} // namespace

namespace ComposerReveal {

AnimatedValue *fadeOf(QWidget *row)
{
    return row ? row->findChild<AnimatedValue *>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly) : nullptr;
}

void setShown(QWidget *row, bool shown)
{
    // Asks about the row's own state relative to its parent, so a hidden ancestor doesn't make a
    // shown row count as hidden.
    if (!row || row->isVisibleTo(row->parentWidget()) == shown)
        return;
    AnimatedValue *fade = fadeOf(row);
    if (!fade) {
        fade = new AnimatedValue(row, fadeMs, 1.0, QEasingCurve::InOutQuad);
        fade->setObjectName(QLatin1String(kFadeName));
        fade->onValue = [row](qreal opacity) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect()))
                effect->setOpacity(opacity);
        };
        QObject::connect(fade, &AnimatedValue::finished, row, [row, fade] {
            // Drawn plainly again once opaque: an effect renders the row through a picture.
            if (fade->value() >= 1.0 && qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect()))
                row->setGraphicsEffect(nullptr);
        });
    }
    if (!shown) {
        fade->setValue(0.0);
        row->setGraphicsEffect(nullptr);
        row->hide();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(row);
    // Fully transparent before show(), or the row could flash opaque first.
    effect->setOpacity(0.0);
    row->setGraphicsEffect(effect);
    fade->setValue(0.0);
    row->show();
    fade->animateTo(1.0);
}

} // namespace ComposerReveal
