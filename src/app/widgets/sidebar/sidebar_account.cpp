// The side panel's account texts and its round avatar with the status dot.
#include "widgets/sidebar/sidebar_account.h"

#include <QPainter>

#include "theme/color_roles.h"
#include "widgets/account/avatar_circle.h"

namespace {

// The status dot, drawn in the role of its state at paint time.
class StatusDot : public QWidget
{
public:
    explicit StatusDot(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sidebarStatusDot"));
        setFixedSize(10, 10);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool online = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring in the surface colour sets the dot apart from the picture it overlaps.
        p.setPen(QPen(themeColor(ColorRole::surface), 1.5));
        p.setBrush(themeColor(online ? ColorRole::sidebarOnline : ColorRole::sidebarOffline));
        // Half of the 1.5 pen comes off each side, so the outer edge of the ring meets the edge of
        // the 10 by 10 widget and is not clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

} // namespace

namespace SidebarAccount {

QString nameLine(const std::optional<CloudUserProfile> &profile)
{
    if (!profile)
        return QStringLiteral("Guest User");
    if (profile->displayName && !profile->displayName->isEmpty())
        return *profile->displayName;
    return profile->username;
}

QString railName(const std::optional<CloudUserProfile> &profile)
{
    return profile ? nameLine(profile) : QStringLiteral("Guest");
}

QString initials(const std::optional<CloudUserProfile> &profile)
{
    // Without a profile the letters are "HX" themselves, not the first letter of "HX".
    if (!profile)
        return QStringLiteral("HX");
    // Unlike in nameLine(), a display name that is present but empty still wins over the user
    // name; it then gives no letters and ends as "HX".
    const QString source = profile->displayName ? *profile->displayName : profile->username;
    // Empty parts are dropped, so front() below has a character to look at and double spaces do
    // not use up one of the two words: "ada  king lee" gives "AK".
    const QStringList parts = source.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString letters;
    // A character outside the basic plane takes two UTF-16 units; taking one of them would leave
    // half a character.
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i)
        letters += parts[i].left(parts[i].front().isHighSurrogate() ? 2 : 1);
    letters = letters.toUpper();
    return letters.isEmpty() ? QStringLiteral("HX") : letters;
}

qint64 credits(const std::optional<CloudUserProfile> &profile)
{
    return profile ? profile->credits : 0;
}

} // namespace SidebarAccount

SidebarAvatar::SidebarAvatar(int diameter, bool lettersUnderPicture, QWidget *parent)
    : QWidget(parent), m_lettersUnderPicture(lettersUnderPicture)
{
    setObjectName(QStringLiteral("SidebarAvatar"));
    // Two pixels more than the circle let the dot reach past its lower right: with a diameter of
    // 32 the widget is 34 wide and the dot covers 24 to 34 both ways.
    setFixedSize(diameter + 2, diameter + 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_circle = new AvatarCircle(diameter, this);
    m_circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_circle->move(0, 0);
    auto *dot = new StatusDot(this);
    dot->move(diameter + 2 - dot->width(), diameter + 2 - dot->height());
    dot->raise();
    m_dot = dot;
    setProfile(std::nullopt);
}

void SidebarAvatar::setProfile(const std::optional<CloudUserProfile> &profile)
{
    const QString address = profile ? profile->avatarUrl.value_or(QString()).trimmed() : QString();
    m_circle->setAddress(address);
    // Without an address the letters are set whatever the flag says, as there is no picture to
    // wait for.
    m_circle->setLetters(address.isEmpty() || m_lettersUnderPicture ? SidebarAccount::initials(profile) : QString());
    m_online = profile.has_value();
    // The cast holds because the constructor puts a StatusDot in m_dot and nothing else assigns
    // it. The flag is a plain field, so the repaint has to be asked for.
    static_cast<StatusDot *>(m_dot)->online = m_online;
    m_dot->update();
}
