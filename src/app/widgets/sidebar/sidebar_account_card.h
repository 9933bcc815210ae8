#pragma once

#include <QPointer>
#include <QPushButton>

#include <optional>

#include "models/cloud_user_profile.h"

class QLabel;
class SidebarAvatar;
#include "widgets/sidebar/sidebar_menu.h"

// The account card at the foot of the full side panel: avatar with status dot, name,
// credits badge and e-mail line. The whole card is the button of the account menu,
// which opens above it.
class SidebarAccountCard : public QPushButton
{
    Q_OBJECT
public:
    explicit SidebarAccountCard(QWidget *parent = nullptr);

    void setProfile(const std::optional<CloudUserProfile> &profile);

    QString nameText() const;
    QString emailText() const;
    QString creditsText() const;
    SidebarAvatar *avatar() const { return m_avatar; }

    // Opens the menu above the card ("Account Settings", "Models & Paths",
    // "Preferences", a divider, "Sign Out").
    SidebarMenu *openMenu();
    SidebarMenu *menu() const { return m_menu; }

signals:
    // "account", "models", "preferences" or "logout".
    void menuChosen(const QString &value);

private:
    SidebarAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_credits = nullptr;
    QLabel *m_email = nullptr;
    QPointer<SidebarMenu> m_menu;
};
