#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "theme/typography.h"

class ElidingLabel;
class QLabel;
class QWidget;

// How a plain label looks and where it goes; every member may stay unset.
struct PlainLabelLook
{
    std::optional<TextRole> font{}; // its text role; unset: the font it inherits
    QString role{};                 // the style sheet's `role` property
    QString tone{};                 // the style sheet's `tone` property
    QString objectName{};
    bool wrap = true; // wraps at word boundaries
    QWidget *parent = nullptr;
};

// The one way views make a label: it shows its text as plain text (never as rich text:
// titles, names and server texts come from users and the network), styled by its role,
// e.g. plainLabel(name, {.font = TextRole::label, .role = "title", .wrap = false}).
// A label for a picture is one without a text.
QLabel *plainLabel(const QString &text, const PlainLabelLook &look);
// A one-line label with that look which ends in "…" when short of room, the whole text in
// its tooltip and accessible name (ElidingLabel; `look.wrap` is not used).
ElidingLabel *elidingLabel(const QString &text, const PlainLabelLook &look);
// A wrapping label styled by an optional role, in the font it inherits.
QLabel *plainLabel(const QString &text, const char *role = nullptr);
// The one way to a label with formatting (bold words, a line height): `markup` is the
// view's own fixed markup with the places %1 to %9, and each of `parts` goes into its
// place escaped, so no text from a user or the network is ever read as markup, e.g.
// formattedLabel(QStringLiteral("<b>%1</b> %2"), {title, body}, {.role = "muted"}).
QLabel *formattedLabel(const QString &markup, const QStringList &parts, const PlainLabelLook &look);
// A tooltip that shows its text as plain text: Qt renders a tooltip that looks like markup as
// rich text, so such a text is escaped inside a paragraph that keeps its spaces and line breaks;
// any other text comes back as it is.
QString plainToolTip(const QString &text);
// Gives `widget` the tooltip `text` as plain text (plainToolTip), and a screen reader the
// same text: the accessible description would otherwise be the tooltip, which for a text
// that looks like markup is its escaped source.
void setPlainToolTip(QWidget *widget, const QString &text);
