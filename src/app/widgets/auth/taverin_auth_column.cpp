/*
 * Provides two layout helpers that install a margin-free vertical layout on the given widget,
 * which must not have a layout yet.
 */
#include "widgets/auth/taverin_auth_column.h"

#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout *taverinAuthColumn(QWidget *widget)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    return column;
}

void taverinAuthFillScreen(QWidget *screen, QWidget *scaffold)
{
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
}
