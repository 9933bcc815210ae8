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
#include "widgets/auth/taverin_auth_palette.h"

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
        layout->addWidget(MaterialIcons::label(QStringLiteral("auto_awesome"), 28, this, Qt::white), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, TaverinAuthPalette::accentDeep);
        gradient.setColorAt(1, TaverinAuthPalette::accent);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(path, gradient);
    }
};

} // namespace

TaverinAuthScaffold::TaverinAuthScaffold(const QString &title, const QString &subtitle,
                                         QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("TaverinAuthScaffold"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->addStretch(1);

    auto *column = new QWidget(page);
    column->setMaximumWidth(400);
    column->setMinimumWidth(0);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new LogoTile(column), 0, Qt::AlignHCenter);
    columnLayout->addSpacing(16);
    auto *brand = new QLabel(QStringLiteral("Halvex AI"), column);
    brand->setFont(Typography::font(24, QFont::ExtraBold));
    brand->setStyleSheet(QStringLiteral("color: %1;").arg(TaverinAuthPalette::css(TaverinAuthPalette::text)));
    columnLayout->addWidget(brand, 0, Qt::AlignHCenter);
    auto *tagline = new QLabel(QStringLiteral("Creative Studio"), column);
    tagline->setFont(Typography::font(13));
    tagline->setStyleSheet(QStringLiteral("color: %1;").arg(TaverinAuthPalette::css(TaverinAuthPalette::muted)));
    columnLayout->addWidget(tagline, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(24);

    auto *card = new QFrame(column);
    card->setObjectName(QStringLiteral("authCard"));
    card->setStyleSheet(QStringLiteral("#authCard { background: %1; border: 1px solid %2; border-radius: 18px; }")
                            .arg(TaverinAuthPalette::css(TaverinAuthPalette::card), TaverinAuthPalette::css(TaverinAuthPalette::cardBorder)));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(0);
    m_title = new QLabel(title, card);
    m_title->setObjectName(QStringLiteral("authTitle"));
    m_title->setFont(Typography::font(22, QFont::Bold));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(TaverinAuthPalette::css(TaverinAuthPalette::text)));
    cardLayout->addWidget(m_title);
    cardLayout->addSpacing(6);
    m_subtitle = new QLabel(subtitle, card);
    m_subtitle->setObjectName(QStringLiteral("authSubtitle"));
    m_subtitle->setFont(Typography::font(13));
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(TaverinAuthPalette::css(TaverinAuthPalette::muted)));
    cardLayout->addWidget(m_subtitle);
    cardLayout->addSpacing(20);
    if (content)
        cardLayout->addWidget(content);
    columnLayout->addWidget(card);

    // The column takes the room it can, up to its maximum, centred.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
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
    m_title->setText(title);
}

void TaverinAuthScaffold::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void TaverinAuthScaffold::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), TaverinAuthPalette::background);
}
