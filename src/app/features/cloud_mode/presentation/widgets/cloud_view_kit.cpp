/*
 * Builds the small widgets the cloud views share and gives them the object name, role and tone
 * that the style sheet selects on. Cards, fields, buttons and bars come back without a parent, so
 * the caller must place them in a layout or give them one. Colours that the style sheet does not
 * supply, those of icons and focus rings, are derived from the same tone word by roleOfTone().
 * Bars count in thousandths, which ties bar() to setFraction().
 */
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/focus_ring.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/eliding_label.h"
#include "widgets/common/plain_label.h"

namespace CloudViewKit {

namespace {
// Turns a tone word into a palette colour for icons and focus rings. The match is exact, and an
// empty or unlisted word such as "orange" gets the plain text colour.
ColorRole roleOfTone(const QString &tone)
{
    if (tone == QLatin1String("danger"))
        return ColorRole::danger;
    if (tone == QLatin1String("success"))
        return ColorRole::success;
    if (tone == QLatin1String("info"))
        return ColorRole::info;
    if (tone == QLatin1String("warning"))
        return ColorRole::warning;
    if (tone == QLatin1String("on-accent"))
        return ColorRole::onAccent;
    if (tone == QLatin1String("muted"))
        return ColorRole::muted;
    return ColorRole::text;
}
} // namespace

QLabel *text(const QString &value, const QString &role, const QString &tone, TextRole font)
{
    auto *label = plainLabel(value, {.font = font, .role = role, .tone = tone, .wrap = false});
    // A tag is drawn as a small badge, so it must not be stretched by the row it stands in.
    if (role == QLatin1String("cloud-tag"))
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QLabel *cutText(const QString &value, const QString &role, const QString &tone, TextRole font)
{
    return elidingLabel(value, {.font = font, .role = role, .tone = tone});
}

QWidget *card(const QString &objectName)
{
    auto *widget = new QWidget;
    styleAsCard(widget, objectName);
    return widget;
}

void styleAsCard(QWidget *widget, const QString &objectName)
{
    widget->setObjectName(objectName);
    // Without this attribute a plain QWidget subclass does not paint the background its style
    // sheet gives it.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setProperty("role", "card");
}

// The row is returned unattached: the caller adds its own widgets to it and then puts it in the
// card's layout.
QHBoxLayout *cardHeader(QWidget *card, const QString &icon, const QString &tone, const QString &title)
{
    auto *header = new QHBoxLayout;
    header->addWidget(MaterialIcons::label(icon, 20, card, tone));
    // The stretch gives the title the spare width, which pushes whatever is added later to the
    // right edge.
    header->addWidget(cutText(title, QStringLiteral("title"), {}, TextRole::sectionTitle), 1);
    return header;
}

QLineEdit *searchField(const QString &objectName, const QString &hint, const QString &accessibleName)
{
    auto *field = new QLineEdit;
    field->setObjectName(objectName);
    field->setProperty("role", "cloud-search");
    field->setPlaceholderText(hint);
    field->setAccessibleName(accessibleName);
    field->addAction(MaterialIcons::icon(QStringLiteral("search"), 16, ColorRole::muted), QLineEdit::LeadingPosition);
    return field;
}

QPushButton *button(const QString &value, const QString &role, const QString &objectName, const QString &icon,
                    const QString &tone)
{
    auto *b = new QPushButton;
    setButtonText(b, value);
    b->setObjectName(objectName);
    b->setProperty("role", role);
    if (!tone.isEmpty())
        b->setProperty("tone", tone);
    if (!icon.isEmpty()) {
        // Filled and launch buttons have an accent ground, so their icon takes the on-accent
        // colour whatever the tone says.
        const ColorRole iconRole = role == QLatin1String("cloud-launch") || role == QLatin1String("filled")
                                       ? ColorRole::onAccent
                                       : roleOfTone(tone);
        b->setIcon(MaterialIcons::icon(icon, 16, iconRole));
    }
    b->setCursor(Qt::PointingHandCursor);
    // A red (destructive) button, and an outlined or text button of any tone ("Return to
    // Studio"): its focus ring follows its rounded shape, in its label's ink, in place of
    // the style's box around the label.
    if (tone == QLatin1String("danger") || role == QLatin1String("outlined") || role == QLatin1String("text-button"))
        FocusRing::follow(b, ThemeShape::buttonRadius, roleOfTone(tone));
    return b;
}

QProgressBar *bar(const QString &objectName, const QString &tone)
{
    auto *b = new QProgressBar;
    b->setObjectName(objectName);
    b->setProperty("role", "cloud-bar");
    b->setProperty("tone", tone);
    // Thousandths and not percent, so that small changes still move the bar; setFraction() relies
    // on this range.
    b->setRange(0, 1000);
    b->setTextVisible(false);
    b->setFixedHeight(6);
    return b;
}

void setFraction(QProgressBar *bar, double fraction)
{
    // NaN and infinities count as 0, since clamp cannot sort out a NaN. So 0.25 gives 250, and 1.7
    // is cut to 1.0 and gives 1000.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    bar->setValue(int(std::lround(f * 1000)));
}

void setButtonText(QPushButton *button, const QString &value)
{
    // Works on a copy because replace() changes the string in place. "R&D" is set as "R&&D", which
    // Qt draws as "R&D", while the accessible name keeps the single sign.
    QString shown = value;
    button->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setAccessibleName(value);
}

// Empties the layout from the front and goes into nested layouts first. Widgets are deleted at
// once, so it must not be called from a signal of a widget inside.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *child = item->layout())
            clear(child);
        // For a nested layout the item is the layout itself, now empty; for a widget or a spacer
        // it is only the holder.
        delete item;
    }
}

void restyle(QWidget *widget, const char *name, const QVariant &value)
{
    AppStyleSheet::setStyleProperty(widget, name, value);
}

QString fitTone(const QString &fit)
{
    // Lower-cased first, so "Optimal" and "OPTIMAL" match too.
    const QString f = fit.toLower();
    if (f == QLatin1String("optimal"))
        return QStringLiteral("success");
    if (f == QLatin1String("tight"))
        return QStringLiteral("warning");
    return QStringLiteral("orange");
}

} // namespace CloudViewKit
