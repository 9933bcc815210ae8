/*
 * Builds the page around a form: a scroll area holds a page, the page centres a column, and the
 * column stacks the logo, the brand lines and a card with the caller's content. The whole tree is
 * made once in the constructor. Afterwards only the title and subtitle labels change, through
 * their setters, and the background is painted by the widget itself behind the transparent scroll
 * area.
 */
#include "widgets/auth/taverin_auth_scaffold.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"
#include "theme/accent_gradient.h"
#include "theme/color_roles.h"
#include "widgets/common/plain_label.h"

namespace {
// The square logo tile: red gradient, sparkle.
class LogoTile : public QWidget
{
public:
    explicit LogoTile(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(56, 56);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(MaterialIcons::label(QStringLiteral("auto_awesome"), 28, this, QStringLiteral("on-accent")),
                          0, Qt::AlignCenter);
    }

protected:
    // The icon is a child label, so it is drawn over this gradient.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        fillAccentGradient(painter, QRectF(rect()), 16, ColorRole::authAccentDeep, ColorRole::authAccent, true);
    }
};

} // namespace

TaverinAuthScaffold::TaverinAuthScaffold(const QString &title, const QString &subtitle, QWidget *content,
                                         QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("TaverinAuthScaffold"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow with the viewport; the stretches that centre the column need that spare
    // room to share out.
    scroll->setWidgetResizable(true);
    scroll->setProperty("role", "transparent");
    outer->addWidget(scroll);

    // Made without a parent, because setWidget() at the end hands it to the scroll area, which
    // then owns it.
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    // Pairs with the stretch added after the row to centre the column vertically. When the column
    // is taller than the viewport both shrink to nothing and the page scrolls.
    pageLayout->addStretch(1);

    auto *column = new QWidget(page);
    column->setMaximumWidth(400);
    column->setMinimumWidth(0);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new LogoTile(column), 0, Qt::AlignHCenter);
    columnLayout->addSpacing(16);
    auto *brand = plainLabel(QStringLiteral("Halvex AI"),
                             {.font = TextRole::brand, .role = "auth-text", .wrap = false, .parent = column});
    columnLayout->addWidget(brand, 0, Qt::AlignHCenter);
    auto *tagline = plainLabel(QStringLiteral("Creative Studio"),
                               {.font = TextRole::body, .role = "auth-muted", .wrap = false, .parent = column});
    columnLayout->addWidget(tagline, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(24);

    auto *card = new QFrame(column);
    card->setObjectName(QStringLiteral("authCard"));
    card->setProperty("role", "auth-card");
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(0);
    m_title = plainLabel(title, {.font = TextRole::screenTitle,
                                 .role = "auth-text",
                                 .objectName = QStringLiteral("authTitle"),
                                 .parent = card});
    cardLayout->addWidget(m_title);
    cardLayout->addSpacing(6);
    m_subtitle = plainLabel(
        subtitle,
        {.font = TextRole::body, .role = "auth-muted", .objectName = QStringLiteral("authSubtitle"), .parent = card});
    cardLayout->addWidget(m_subtitle);
    cardLayout->addSpacing(20);
    // The content is optional. Adding it to the layout makes it a child of the card, so it is
    // deleted along with the scaffold.
    if (content)
        cardLayout->addWidget(content);
    columnLayout->addWidget(card);

    // The column takes the room it can, up to its maximum, centred.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The large stretch factor gives the column nearly all the width until it meets its 400 px
    // maximum, and the side stretches take the rest. In a viewport 1000 px wide the margins leave
    // 952, so about 276 px remain on each side.
    row->addWidget(column, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
}

QString TaverinAuthScaffold::title() const
{
    return m_title->text();
}

QString TaverinAuthScaffold::subtitle() const
{
    return m_subtitle->text();
}

void TaverinAuthScaffold::setTitle(const QString &title)
{
    // Only the label's text changes, so the content widget is not rebuilt and keeps its input and
    // focus.
    m_title->setText(title);
}

void TaverinAuthScaffold::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void TaverinAuthScaffold::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), themeColor(ColorRole::authBackground));
}
