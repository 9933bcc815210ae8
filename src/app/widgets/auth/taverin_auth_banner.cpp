#include "widgets/auth/taverin_auth_banner.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"

TaverinAuthBanner::TaverinAuthBanner(const QString &message, const QString &iconName,
                                     const QString &tone, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("authBanner"));
    setProperty("role", "auth-banner");
    setProperty("tone", tone);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    QLabel *icon = MaterialIcons::label(iconName, 18, this, tone);
    icon->setProperty("role", "auth-banner-icon");
    layout->addWidget(icon, 0, Qt::AlignTop);
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("bannerMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(Typography::font(TextRole::body));
    m_message->setProperty("role", "auth-text");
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
    : TaverinAuthBanner(message, QStringLiteral("error_outline"), QStringLiteral("danger"), parent)
{
}

TaverinAuthSuccessBanner::TaverinAuthSuccessBanner(const QString &message, QWidget *parent)
    : TaverinAuthBanner(message, QStringLiteral("check_circle"), QStringLiteral("success"), parent)
{
}
