#pragma once

#include <QString>

#include "theme/typography.h"

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// Small builders shared by the cloud GPU views: plain-text labels, cards, buttons and
// bars styled by the application style sheet through their role and tone.
namespace CloudViewKit {

// A plain-text label; a cloud tag keeps its size.
QLabel *text(const QString &text, const QString &role = QString(), const QString &tone = QString(),
             TextRole font = TextRole::body);
// The same one-line text, which ends in "…" when short of room (the whole text in its
// tooltip and accessible name) where a row or a narrow window cannot give it its width.
QLabel *cutText(const QString &text, const QString &role = QString(), const QString &tone = QString(),
                TextRole font = TextRole::body);
QWidget *card(const QString &objectName);
// Gives `widget` the card's object name, ground and role.
void styleAsCard(QWidget *widget, const QString &objectName);
// A card's header row: an icon of 20 px in `tone` and the bold title, which gives way to
// whatever is added after it.
QHBoxLayout *cardHeader(QWidget *card, const QString &icon, const QString &tone, const QString &title);
// A search field with the search icon at its start.
QLineEdit *searchField(const QString &objectName, const QString &hint, const QString &accessibleName);
// role: "filled", "outlined", "text-button", "cloud-chip", "cloud-launch"…; icon: a ligature name.
QPushButton *button(const QString &text, const QString &role, const QString &objectName,
                    const QString &icon = QString(), const QString &tone = QString());
QProgressBar *bar(const QString &objectName, const QString &tone);
// Sets a bar to a fraction 0..1.
void setFraction(QProgressBar *bar, double fraction);
// A button's text shown as written ("&" is not a shortcut mark) and its accessible name.
void setButtonText(QPushButton *button, const QString &text);
// Deletes every item and widget of a layout (rows that hold no user state).
void clear(QLayout *layout);
// Sets a dynamic property and restyles the widget when it changed.
void restyle(QWidget *widget, const char *name, const QVariant &value);

// The tone of a fit word: "optimal" success, "tight" warning, anything else orange.
QString fitTone(const QString &fit);

} // namespace CloudViewKit
