/*
 * Builds a message strip whose look is set by a tone and an icon, and keeps its text and
 * visibility in step. The error and success subclasses only fix that pair, and the shared base
 * does the rest. A form can call showMessage() on every refresh: it compares the new text with
 * what is on screen and raises a notice only when something has changed.
 */
#include "widgets/auth/taverin_auth_banner.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/typography.h"
#include "widgets/common/accessible_notice.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

TaverinAuthBanner::TaverinAuthBanner(const QString &message, const QString &iconName, const QString &tone,
                                     QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("authBanner"));
    setProperty("role", "auth-banner");
    // The same tone name is given to the frame as a property and to the icon below, so the two
    // match.
    setProperty("tone", tone);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    QLabel *icon = MaterialIcons::label(iconName, 18, this, tone);
    icon->setProperty("role", "auth-banner-icon");
    layout->addWidget(icon, 0, Qt::AlignTop);
    m_message = plainLabel(
        message,
        {.font = TextRole::body, .role = "auth-text", .objectName = QStringLiteral("bannerMessage"), .parent = this});
    layout->addWidget(m_message, 1);
    AccessibleNotice::mark(this);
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
    if (!message) {
        hide();
        setMessage(QString());
        return;
    }
    // Announced when it appears or its message changes, not on every refresh of the form.
    const bool news = isHidden() || *message != this->message();
    // The comparison above has to come before this line: once the label holds the new text, the
    // two would be equal and a changed message would go unnoticed. Showing "A" twice and then "B"
    // gives a notice for the first and the third call.
    setMessage(*message);
    if (news)
        AccessibleNotice::show(this, *message);
}

TaverinAuthErrorBanner::TaverinAuthErrorBanner(const QString &message, QWidget *parent)
    : TaverinAuthBanner(message, QStringLiteral("error_outline"), QStringLiteral("danger"), parent)
{
}

TaverinAuthSuccessBanner::TaverinAuthSuccessBanner(const QString &message, QWidget *parent)
    : TaverinAuthBanner(message, QStringLiteral("check_circle"), QStringLiteral("success"), parent)
{
}
