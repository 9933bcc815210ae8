#include "widgets/common/clamped_text.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace {

// What assistive technology reads of a clamped text: static text named by its whole text
// (also the lines the clamp hides), unless the view gave it a name of its own.
class ClampedTextAccessible : public QAccessibleWidget
{
public:
    explicit ClampedTextAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if ((t == QAccessible::Name || t == QAccessible::Value) && own.isEmpty())
            return static_cast<const ClampedText *>(widget())->text();
        return own;
    }
};

QAccessibleInterface *clampedTextAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ClampedText") && object && object->isWidgetType())
        return new ClampedTextAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ClampedText::ClampedText(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    static const bool installed = [] {
        QAccessible::installFactory(clampedTextAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_linesWidth = -1;
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void ClampedText::setMaxLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = qMax(0, lines);
    updateGeometry();
    update();
}

void ClampedText::setLineHeight(qreal factor)
{
    m_lineHeight = factor;
    updateGeometry();
    update();
}

qreal ClampedText::lineAdvance() const
{
    const QFont f = font();
    const qreal size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    return qMax<qreal>(size * m_lineHeight, fontMetrics().height());
}

QList<ClampedText::Line> ClampedText::layoutLines(int width) const
{
    if (width <= 0)
        width = 1;
    // Layouts ask for the same width several times in a pass, and every paint does.
    if (width == m_linesWidth)
        return m_lines;
    // With a limit only the lines shown and one more (which tells that text is hidden) are
    // laid out, so the cost follows the lines shown, not the length of the text.
    const qsizetype wanted = m_maxLines > 0 ? m_maxLines + 1 : std::numeric_limits<qsizetype>::max();
    QList<Line> lines;
    // Paragraphs are laid out one by one so a line feed always starts a new line.
    qsizetype offset = 0;
    while (offset <= m_text.size() && lines.size() < wanted) {
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), offset);
        if (end < 0)
            end = m_text.size();
        if (end == offset) {
            lines.append({int(offset), 0});
        } else {
            // A glyph is at least a pixel wide, so the lines still wanted hold at most this
            // many characters; the layout gets a longer piece only when that held fewer lines.
            qsizetype piece = m_maxLines > 0 ? (wanted - lines.size()) * (width + 1) : end - offset;
            for (;;) {
                piece = std::min(piece, end - offset);
                const qsizetype before = lines.size();
                QTextLayout layout(m_text.mid(offset, piece), font());
                QTextOption option;
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < wanted;
                     line = layout.createLine()) {
                    line.setLineWidth(width);
                    lines.append({int(offset + line.textStart()), line.textLength()});
                }
                layout.endLayout();
                if (lines.size() >= wanted || offset + piece >= end)
                    break;
                lines.resize(before);
                piece *= 4;
            }
        }
        offset = end + 1;
    }
    m_linesWidth = width;
    m_lines = lines;
    return lines;
}

int ClampedText::lineCount(int width) const
{
    return int(layoutLines(width).size());
}

int ClampedText::shownLines(int width) const
{
    const int all = lineCount(width);
    return m_maxLines > 0 ? qMin(all, m_maxLines) : all;
}

bool ClampedText::isClamped() const
{
    return m_maxLines > 0 && lineCount(width()) > m_maxLines;
}

int ClampedText::heightForWidth(int width) const
{
    return qCeil(shownLines(width) * lineAdvance());
}

QSize ClampedText::sizeHint() const
{
    // A glyph is at least a pixel wide: more characters than that cannot widen the hint.
    const int w = qMin(fontMetrics().horizontalAdvance(m_text.left(321)) + 1, 320);
    return {w, heightForWidth(w)};
}

QSize ClampedText::minimumSizeHint() const
{
    return {0, qCeil(lineAdvance())};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QList<Line> lines = layoutLines(width());
    const int shown = m_maxLines > 0 ? qMin<int>(int(lines.size()), m_maxLines) : int(lines.size());
    const qreal advance = lineAdvance();
    const QFontMetricsF metrics(font());
    // Centre the glyphs in each line box, as a taller line height spreads lines apart.
    const qreal baselineOffset = (advance - metrics.height()) / 2 + metrics.ascent();
    for (int i = 0; i < shown; ++i) {
        QString piece = m_text.mid(lines[i].start, lines[i].length);
        if (piece.endsWith(QLatin1Char('\n')))
            piece.chop(1);
        if (i == shown - 1 && shown < lines.size()) {
            // The last shown line carries the rest of the text, cut with an ellipsis.
            // Only what a line can hold is measured: a glyph is at least a pixel wide.
            QString rest = m_text.mid(lines[i].start, width() + 2);
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            piece = metrics.elidedText(rest, Qt::ElideRight, width());
        }
        painter.drawText(QPointF(0, i * advance + baselineOffset), piece);
    }
}

void ClampedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_linesWidth = -1;
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}
