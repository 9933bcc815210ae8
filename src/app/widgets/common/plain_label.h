#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "theme/typography.h"

class ElidingLabel;
class QWidget;

// The label plainLabel() makes: a QLabel that lays its wrapped text out once per width.
// Qt's label lays its whole text out again for every height a layout asks of it, and the
// nested layouts of a list ask each label many times a pass, at a few widths. The heights
// of the last few widths are kept while what they follow stays: the text, font, margins,
// frame, indent, alignment, wrapping, format and least size are read at each question
// (a change by any way, a style sheet's included, is seen); a new style or screen drops
// them. It paints as any label does.
class PlainLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;
    // How many times its text was laid out to answer a height.
    int textLayouts() const { return m_textLayouts; }

protected:
    bool event(QEvent *event) override;

private:
    // What QLabel's height for a width follows, besides the width.
    struct Shape
    {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        int alignment = 0;
        int format = 0;
        int interaction = 0;
        bool wrap = false;
        bool buddy = false;
        bool rightToLeft = false;
        QSize least;
        bool operator==(const Shape &) const = default;
    };
    Shape shape() const;
    void forget() const;

    static constexpr int kept = 4;
    mutable Shape m_shape;
    mutable std::array<std::pair<int, int>, kept> m_heights{}; // width, height; width -1: none
    mutable int m_next = 0;
    mutable int m_textLayouts = 0;
};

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
