// How the window probe writes where the visible widgets are.
#include "widget_map.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QWidget>

namespace {

// The first matching class decides, subclasses included. A line edit gives its placeholder, not
// what was typed, and any other widget its accessible name.
QString textOf(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->placeholderText();
    // A scroll bar says how far its view is scrolled, and whose it is.
    if (const auto *bar = qobject_cast<const QScrollBar *>(widget)) {
        // In a scroll area the bar sits in a container widget whose parent is the area itself,
        // hence two steps up.
        const QWidget *view = bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr;
        return QStringLiteral("%1/%2 of %3")
            .arg(bar->value())
            .arg(bar->maximum())
            .arg(view ? view->objectName() : QString());
    }
    return widget->accessibleName();
}

} // namespace

void WidgetMap::write(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QWidget *widget : QApplication::allWidgets()) {
        // Qt still counts the widgets of a minimized window as visible, so that state is asked for
        // separately.
        if (!widget->isVisible() || widget->window()->isMinimized())
            continue;
        // simplified() turns tabs and line breaks into single spaces, so a text can't split the
        // tab-separated line it goes into.
        const QString text = textOf(widget).simplified().left(60);
        if (widget->objectName().isEmpty() && text.isEmpty())
            continue;
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        file.write(QStringLiteral("%1\t%2\t%3\t%4 %5 %6 %7\n")
                       .arg(widget->objectName().isEmpty() ? QStringLiteral("-") : widget->objectName(),
                            QString::fromLatin1(widget->metaObject()->className()), text)
                       .arg(centre.x())
                       .arg(centre.y())
                       .arg(widget->width())
                       .arg(widget->height())
                       .toUtf8());
    }
    // Only this puts the new map in place of the old one; until then a reader finds the previous
    // map.
    file.commit();
}
