#include "app_entry.h"

#include <QLabel>

namespace AppEntry {
QWidget *createRootView(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("Halvex AI — Creative Studio"), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace AppEntry
