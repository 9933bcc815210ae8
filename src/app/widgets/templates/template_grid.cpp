// The lazily built card grid of the template galleries.
#include "widgets/templates/template_grid.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmapCache>
#include <QScrollBar>

#include <algorithm>

#include "theme/color_roles.h"
#include "theme/taverin_theme.h"

namespace {

// The grid's canvas: it draws the cards' soft shadows behind them.
class GridCanvas : public QWidget
{
public:
    // The canvas reads the grid's own hash through this pointer, not a copy, so every paint sees
    // the cards relayout() last kept.
    explicit GridCanvas(const QHash<int, QWidget *> *cards, QWidget *parent) : QWidget(parent), m_cards(cards) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const bool dark = TaverinTheme::current().isDark();
        const QRect exposed = event->rect();
        for (QWidget *card : *m_cards) {
            // The picture's place: a light-theme card of 300x200 at (24, 20) gives (20, 19) and
            // 308x208, the same size shadow() draws, so the two line up.
            const QRect around =
                card->geometry().translated(0, dark ? 4 : 3).adjusted(-kReach, -kReach, kReach, kReach);
            if (around.intersects(exposed))
                painter.drawPixmap(around.topLeft(), shadow(card->size(), dark));
        }
    }

private:
    static constexpr int kReach = 4; // the widest layer, beyond the card on each side

    // A card's soft shadow, four rounded layers, drawn once for each card size and theme
    // into a picture that every card of that size shows (and a grid made afresh finds).
    QPixmap shadow(const QSize &card, bool dark) const
    {
        const qreal dpr = devicePixelRatioF();
        const QColor base = themeColor(ColorRole::artShade);
        // The key names everything the picture depends on, so a change of theme, colour or screen
        // scale misses the cache instead of finding a stale shadow.
        const QString key = QStringLiteral("TemplateGridShadow:%1x%2@%3:%4:%5")
                                .arg(card.width())
                                .arg(card.height())
                                .arg(dpr)
                                .arg(int(dark))
                                .arg(base.rgba(), 0, 16);
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        const QSize size = card + QSize(2 * kReach, 2 * kReach);
        // The image is sized in device pixels, 462x312 for 308x208 at a ratio of 1.5; setting the
        // ratio afterwards lets the painter work in the card's own units.
        QImage picture((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        picture.setDevicePixelRatio(dpr);
        {
            // This painter lives in its own block because it must be finished before the image is
            // moved into a pixmap.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            QColor shade = base;
            const QRectF r(QPointF(kReach, kReach), QSizeF(card));
            for (int step = 1; step <= kReach; ++step) {
                // Alpha falls as the layers widen: 13, 10, 7, 4 when dark and 6, 5, 4, 3 when
                // light. The layers overlap, so the shade is strongest next to the card. More
                // steps would take the dark alpha towards zero.
                shade.setAlpha((dark ? 16 : 7) - step * (dark ? 3 : 1));
                painter.setBrush(shade);
                painter.drawRoundedRect(r.adjusted(-step, -step, step, step), 12 + step, 12 + step);
            }
        }
        cached = QPixmap::fromImage(std::move(picture));
        QPixmapCache::insert(key, cached);
        return cached;
    }

    const QHash<int, QWidget *> *m_cards;
};

} // namespace

TemplateGrid::TemplateGrid(int cardHeight, ColumnRule columns, QWidget *parent)
    : QScrollArea(parent), m_cardHeight(cardHeight), m_columns(std::move(columns))
{
    setFocusPolicy(Qt::NoFocus); // its cards and chips take the focus, not the container
    setObjectName(QStringLiteral("TemplateGrid"));
    setProperty("role", QStringLiteral("transparent"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the canvas itself, so the scroll area must not stretch it.
    setWidgetResizable(false);
    m_content = new GridCanvas(&m_built, this);
    m_content->setObjectName(QStringLiteral("TemplateGridCanvas"));
    setWidget(m_content);
    // The viewport can change size while the grid does not, as when the scroll bar appears, and
    // the column count depends on the viewport's width.
    viewport()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(whileShown()); });
}

// The new count and factory are in place before the scroll bar moves, because its signal already
// runs relayout(). The explicit call after it is still needed: a bar already at 0 sends no signal.
void TemplateGrid::setCards(int count, CardFactory factory)
{
    for (QWidget *card : std::as_const(m_built))
        delete card;
    m_built.clear();
    m_count = std::max(0, count);
    m_factory = std::move(factory);
    verticalScrollBar()->setValue(0);
    relayout(whileShown());
}

int TemplateGrid::columns() const
{
    // relayout() divides by this number, so a rule that answers 0 still gives one column.
    return std::max(1, m_columns(viewport()->width()));
}

QList<int> TemplateGrid::builtIndices() const
{
    QList<int> indices = m_built.keys();
    std::sort(indices.begin(), indices.end());
    return indices;
}

void TemplateGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout(whileShown());
}

void TemplateGrid::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_missing)
        relayout(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool TemplateGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Resize)
        relayout(whileShown());
    return QScrollArea::eventFilter(watched, event);
}

// Passing `oneAnyway` lets a call with an expired deadline still try one card, so repeated calls
// make progress. True means that no card in view is waiting.
bool TemplateGrid::makeMissingParts(const QDeadlineTimer &deadline)
{
    if (m_missing)
        relayout(deadline, true);
    return !m_missing;
}

QDeadlineTimer TemplateGrid::whileShown() const
{
    // Hidden, the cards wait for laying out to ask for them (or for the show); shown, all
    // of them are built at once.
    return isVisible() ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(0);
}

void TemplateGrid::relayout(const QDeadlineTimer &deadline, bool oneAnyway)
{
    const int width = viewport()->width();
    const int cols = columns();
    // Rounds up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. With cards 540 high the canvas is
    // then 20 + 1620 + 36 + 140 = 1816 high.
    const int rows = (m_count + cols - 1) / cols;
    const int height = rows > 0 ? insetTop + rows * m_cardHeight + (rows - 1) * gap + insetBottom : 0;
    // The resize can move the scroll bar and so run relayout() again from inside this call; it
    // therefore comes before the scroll position and m_built are read.
    m_content->resize(width, std::max(height, viewport()->height()));
    // What the side insets and gaps leave, shared equally: a width of 1350 with 3 columns gives
    // (1350 - 48 - 36) / 3 = 422.
    const int cardWidth = std::max(1, (width - 2 * insetSide - (cols - 1) * gap) / cols);

    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    QHash<int, QWidget *> keep;
    m_missing = false;
    bool mayStop = !oneAnyway; // a card is built whatever the deadline
    for (int index = 0; index < m_count; ++index) {
        const int row = index / cols;
        const int y = insetTop + row * (m_cardHeight + gap);
        // Touching an edge is not being in view: a card from 20 to 560 is released once the scroll
        // position reaches 560.
        const bool inView = y < bottom && y + m_cardHeight > top;
        QWidget *card = m_built.value(index);
        // A released card is made anew by the factory when it scrolls back, so nothing that must
        // last may be kept in the card.
        if (!inView) {
            delete card;
            continue;
        }
        if (!card && m_factory) {
            // The loop goes on after the deadline, because later cards that already exist must
            // still be placed or released.
            if (mayStop && deadline.hasExpired()) {
                m_missing = true;
                continue;
            }
            card = m_factory(index, m_content);
            // One call to the factory uses up the exemption, even if it returns null. A null card
            // is not marked missing, so makeMissingParts() can finish; the next relayout() asks
            // for it again.
            mayStop = true;
            if (!card)
                continue;
        }
        const int x = insetSide + (index % cols) * (cardWidth + gap);
        card->setGeometry(x, y, cardWidth, m_cardHeight);
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        keep.insert(index, card);
    }
    m_built = keep;
    m_content->update();
}
