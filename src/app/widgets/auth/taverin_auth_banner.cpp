#include "widgets/auth/taverin_auth_banner.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"
#include "widgets/auth/taverin_auth_palette.h"

TaverinAuthBanner::TaverinAuthBanner(const QString &message, const QString &iconName,
                                     const QColor &tint, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("authBanner"));
    QColor fill = tint;
    fill.setAlpha(30);
    QColor border = tint;
    border.setAlpha(110);
    setStyleSheet(QStringLiteral("#authBanner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(MaterialIcons::label(iconName, 18, this, tint), 0, Qt::AlignTop);
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("bannerMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(Typography::font(13));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(TaverinAuthPalette::text.name()));
    layout->addWidget(m_message, 1);
}

QString TaverinAuthBanner::message() const
{
    return m_message->text();
}

void TaverinAuthBanner::setMessage(const QString &message)
{
    m_message->setText(message);
}

void TaverinAuthBanner::showMessage(const std::optional<QString> &message)
{
    setVisible(message.has_value());
    setMessage(message.value_or(QString()));
}

TaverinAuthErrorBanner::TaverinAuthErrorBanner(const QString &message, QWidget *parent)
    : TaverinAuthBanner(message, QStringLiteral("error_outline"), TaverinAuthPalette::error, parent)
{
}

TaverinAuthSuccessBanner::TaverinAuthSuccessBanner(const QString &message, QWidget *parent)
    : TaverinAuthBanner(message, QStringLiteral("check_circle"), TaverinAuthPalette::success, parent)
{
}
