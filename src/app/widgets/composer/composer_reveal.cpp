// The fade-in of the composer's tuning panel and negative prompt row.
#include "widgets/composer/composer_reveal.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace ComposerReveal {

void setShown(QWidget *row, bool shown)
{
    if (!row || row->isVisibleTo(row->parentWidget()) == shown)
        return;
    if (!shown) {
        row->setGraphicsEffect(nullptr);
        row->hide();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(0.0);
    row->setGraphicsEffect(effect);
    row->show();
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> guarded(row);
    QObject::connect(fade, &QPropertyAnimation::finished, row, [guarded, effect] {
        // Drawn plainly again once opaque: an effect renders the row through a picture.
        if (guarded && guarded->graphicsEffect() == effect)
            guarded->setGraphicsEffect(nullptr);
    });
    fade->start();
}

} // namespace ComposerReveal
