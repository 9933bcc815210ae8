// The side panel's account card and its menu.
#include "widgets/sidebar/sidebar_account_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"
#include "widgets/sidebar/sidebar_account.h"
#include "widgets/sidebar/sidebar_menu.h"

namespace {

// One line of plain text cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout make the label narrower than its text, which is what
    // brings the ellipsis into play; the height stays that of the font.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // The cut is made at paint time against the current width, so text() keeps the full string and
    // a wider card shows more of it without a new setText().
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        const QRect box = contentsRect();
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

QLabel *line(QWidget *parent, const char *name, TextRole font)
{
    auto *label = new ElidedLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Typography::font(font));
    // The mouse passes through the label to the card, which is the button; the badge and the
    // "more" icon are set the same way.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With Ignored the length of the text does not ask for width: the line takes what the layout's
    // stretch leaves it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

SidebarAccountCard::SidebarAccountCard(QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("sidebarAccountCard"));
    setAccessibleName(QStringLiteral("Account menu"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(58);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 8, 8);
    row->setSpacing(10);
    m_avatar = new SidebarAvatar(32, false, this);
    row->addWidget(m_avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    m_name = line(this, "sidebarAccountName", TextRole::label);
    top->addWidget(m_name, 1);
    m_credits = plainLabel(
        QString(),
        {.font = TextRole::badge, .objectName = QStringLiteral("sidebarCreditsBadge"), .wrap = false, .parent = this});
    m_credits->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge keeps the width of its own text, so in a narrow card it is the name beside it that
    // gets cut.
    m_credits->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(m_credits);
    texts->addLayout(top);
    m_email = line(this, "sidebarAccountEmail", TextRole::note);
    texts->addWidget(m_email);
    row->addLayout(texts, 1);

    QLabel *more = MaterialIcons::label(QStringLiteral("more_vert"), 20, this, QStringLiteral("sidebar-muted"));
    more->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(more);

    connect(this, &QPushButton::clicked, this, [this] { openMenu(); });
    // Comes last because it writes to the avatar and all three labels, which have to exist by
    // then.
    setProfile(std::nullopt);
}

void SidebarAccountCard::setProfile(const std::optional<CloudUserProfile> &profile)
{
    const QString name = SidebarAccount::nameLine(profile);
    m_name->setText(name);
    // The star and the space are the two characters that creditsText() cuts off again: 120 is
    // shown as "★ 120 cr" and read back as "120 cr". A change of this prefix needs the same change
    // there.
    m_credits->setText(QStringLiteral("\u2605 %1 cr").arg(SidebarAccount::credits(profile)));
    m_credits->adjustSize();
    // A profile with an empty e-mail gets this text too, not just a missing profile.
    const QString email = profile && !profile->email.isEmpty() ? profile->email : QStringLiteral("Not signed in");
    m_email->setText(email);
    m_avatar->setProfile(profile);
}

QString SidebarAccountCard::nameText() const
{
    return m_name->text();
}

QString SidebarAccountCard::emailText() const
{
    return m_email->text();
}

QString SidebarAccountCard::creditsText() const
{
    return m_credits->text().mid(2);
}

SidebarMenu *SidebarAccountCard::openMenu()
{
    // The menu deletes itself on closing and m_menu is a QPointer, so it turns null by itself and
    // the next call builds a new menu. While one exists it is handed back rather than opened
    // twice.
    if (m_menu)
        return m_menu;
    const QList<SidebarMenu::Entry> entries{
        {QStringLiteral("account"), QStringLiteral("Account Settings"), QStringLiteral("person_outline")},
        {QStringLiteral("models"), QStringLiteral("Models & Paths"), QStringLiteral("tune")},
        {QStringLiteral("preferences"), QStringLiteral("Preferences"), QStringLiteral("settings")},
        {QString(), QString(), QString()},
        {QStringLiteral("logout"), QStringLiteral("Sign Out"), QStringLiteral("logout"), true},
    };
    m_menu = new SidebarMenu(QStringLiteral("sidebarAccountMenu"), entries, this);
    m_menu->setAccessibleName(QStringLiteral("Account menu"));
    m_menu->setFixedWidth(width());
    connect(m_menu, &SidebarMenu::chosen, this, &SidebarAccountCard::menuChosen);
    m_menu->adjustSize();
    // The menu's height plus a gap of 4 is taken off the card's top edge: a menu 200 high starts
    // 204 above the card. The entries and the fixed width must be set before this, as the height
    // is read from the size hint. popupAt() then moves the point if the menu would leave the
    // screen.
    m_menu->popupAt(mapToGlobal(QPoint(0, -m_menu->sizeHint().height() - 4)));
    return m_menu;
}
