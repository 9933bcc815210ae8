#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "models/cloud_user_profile.h"

class AvatarCircle;

// What the side panel shows of the signed-in user.
namespace SidebarAccount {
// The account card's name line: the display name when present and not empty, else the
// user name; "Guest User" without a profile.
QString nameLine(const std::optional<CloudUserProfile> &profile);
// The rail avatar's name: as the name line, but "Guest" without a profile.
QString railName(const std::optional<CloudUserProfile> &profile);
// The avatar letters: from the display name whenever it is present (even empty), else the
// user name; the first letters of the first two words, upper case; "HX" when none are
// left and without a profile.
QString initials(const std::optional<CloudUserProfile> &profile);
// The balance, 0 without a profile.
qint64 credits(const std::optional<CloudUserProfile> &profile);
} // namespace SidebarAccount

// The side panel's round avatar: the picture of the profile's avatar address (http or
// https only, capped) or the letters, and a status dot at its lower right, green with
// a profile and grey without.
class SidebarAvatar : public QWidget
{
    Q_OBJECT
public:
    // `lettersUnderPicture`: keep the letters to show when the picture cannot be had
    // (the rail); otherwise an avatar address shows no letters (the account card).
    SidebarAvatar(int diameter, bool lettersUnderPicture, QWidget *parent = nullptr);

    void setProfile(const std::optional<CloudUserProfile> &profile);

    AvatarCircle *circle() const { return m_circle; }
    bool isOnline() const { return m_online; }

private:
    AvatarCircle *m_circle = nullptr;
    QWidget *m_dot = nullptr;
    bool m_lettersUnderPicture;
    bool m_online = false;
};
