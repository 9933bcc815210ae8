// The views' label factories: plain text, or the view's own markup with escaped parts.
#include "widgets/common/plain_label.h"

#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

#include "widgets/common/eliding_label.h"

namespace {

// Word wrap is set each time; the font, object name and properties only where the look gives them,
// so the label otherwise keeps its own.
QLabel *styled(QLabel *label, const PlainLabelLook &look)
{
    label->setWordWrap(look.wrap);
    if (look.font)
        label->setFont(Typography::font(*look.font));
    if (!look.objectName.isEmpty())
        label->setObjectName(look.objectName);
    if (!look.role.isEmpty())
        label->setProperty("role", look.role);
    if (!look.tone.isEmpty())
        label->setProperty("tone", look.tone);
    return label;
}

} // namespace

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    forget();
}

// A snapshot of the settings that can change the text's height. heightForWidth() compares it with
// the last one, so a setting that affects the height but is left out here would let an outdated
// height be returned.
PlainLabel::Shape PlainLabel::shape() const
{
    return {.text = text(),
            .font = font(),
            .margins = contentsMargins(),
            .margin = margin(),
            .indent = indent(),
            .frame = frameWidth(),
            .alignment = int(alignment()),
            .format = int(textFormat()),
            .interaction = int(textInteractionFlags()),
            .wrap = wordWrap(),
            .buddy = buddy() != nullptr,
            .rightToLeft = layoutDirection() == Qt::RightToLeft,
            .least = minimumSize()};
}

void PlainLabel::forget() const
{
    // -1 marks an empty slot: heightForWidth() passes negative widths to Qt before it searches, so
    // no lookup matches it.
    m_heights.fill({-1, 0});
    m_next = 0;
}

// Layouts ask for the same few widths again and again, and each answer costs a text layout. The
// heights of the last widths are kept and given back while the label's shape is unchanged.
int PlainLabel::heightForWidth(int width) const
{
    // A label without a text shows a picture, or nothing: nothing to lay out. Without a
    // width Qt picks one from the maximum size, which is not followed here.
    if (width < 0 || text().isEmpty())
        return QLabel::heightForWidth(width);
    Shape now = shape();
    // The setters of QLabel are not virtual, so a change is found by comparing at each call rather
    // than caught when it is made.
    if (!(now == m_shape)) {
        m_shape = std::move(now);
        forget();
    }
    for (const auto &[known, height] : m_heights) {
        if (known == width)
            return height;
    }
    const int height = QLabel::heightForWidth(width);
    ++m_textLayouts;
    m_heights[m_next] = {width, height};
    // The slots are filled in a ring, so when all are taken the oldest width is replaced. With two
    // slots or more, asking for 200, 300 and 200 again lays the text out twice.
    m_next = (m_next + 1) % kept;
    return height;
}

bool PlainLabel::event(QEvent *event)
{
    // These can change the height while every field of the shape compares equal, such as a style
    // sheet's new padding or a screen with other font metrics.
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ScreenChangeInternal:
        forget();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

QLabel *plainLabel(const QString &text, const PlainLabelLook &look)
{
    auto *label = new PlainLabel(text, look.parent);
    // Left to itself, QLabel guesses the format and would render a text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    return styled(label, look);
}

ElidingLabel *elidingLabel(const QString &text, const PlainLabelLook &look)
{
    auto *label = new ElidingLabel(look.parent);
    // The look is the caller's and const, so wrapping is turned off in a copy.
    PlainLabelLook oneLine = look;
    oneLine.wrap = false;
    styled(label, oneLine);
    label->setFullText(text);
    return label;
}

QLabel *plainLabel(const QString &text, const char *role)
{
    return plainLabel(text, PlainLabelLook{.role = QString::fromLatin1(role)});
}

QLabel *formattedLabel(const QString &markup, const QStringList &parts, const PlainLabelLook &look)
{
    // One pass over the markup, so a part that holds "%2" stays as written.
    QString text;
    text.reserve(markup.size());
    for (qsizetype i = 0; i < markup.size(); ++i) {
        // A place is a single digit, so "%12" is part 1 followed by "2". A "%" at the end, "%0" or
        // a number beyond the parts stays as written.
        const int place = i + 1 < markup.size() && markup[i] == QLatin1Char('%') ? markup[i + 1].digitValue() : -1;
        if (place >= 1 && place <= parts.size()) {
            // With the parts "a<b" and "%1", the markup "<b>%1</b> %2" becomes "<b>a&lt;b</b> %1":
            // the inserted "%1" is not read again.
            text += parts[place - 1].toHtmlEscaped();
            // Steps over the digit; the loop's own step passes the "%".
            ++i;
        } else {
            text += markup[i];
        }
    }
    auto *label = new QLabel(text, look.parent);
    label->setTextFormat(Qt::RichText);
    return styled(label, look);
}

QString plainToolTip(const QString &text)
{
    // Tooltips guess their format as labels do. A text that Qt would take for markup is escaped
    // inside a paragraph of our own, whose pre-wrap keeps its line breaks and runs of spaces.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    const QString tip = plainToolTip(text);
    widget->setToolTip(tip);
    // Only where the tooltip is not the text itself, and only a description set here: a
    // description of the widget's own stays.
    const bool ours = widget->property("plainToolTipDescription").toBool();
    // Without a description, Qt gives assistive technology the tooltip, here with its tags and
    // escapes; the description carries the text as written.
    if (tip != text) {
        widget->setAccessibleDescription(text);
        widget->setProperty("plainToolTipDescription", true);
    } else if (ours) {
        // Emptied, so that Qt falls back to the new tooltip instead of reading the description of
        // an earlier one.
        widget->setAccessibleDescription(QString());
        widget->setProperty("plainToolTipDescription", false);
    }
}
