#include "widgets/auth/taverin_auth_link.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/app_style_sheet.h"
#include "theme/typography.h"
#include "widgets/common/focus_ring.h"
#include "widgets/common/plain_label.h"

TaverinAuthLink::TaverinAuthLink(const QString &text, std::function<void()> onClicked, QWidget *parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab like every other control of the form.
    setFocusPolicy(Qt::StrongFocus);
    setFont(Typography::font(TextRole::label));
    setProperty("role", "auth-link");
    // With the keyboard focus, a ring around the link in its red, rounded like the fields,
    // along its edge (the sheet's padding keeps it clear of the text).
    FocusRing::follow(this, ThemeShape::buttonRadius, ColorRole::authAccent, FocusRing::edgeInset);
    connect(this, &QPushButton::clicked, this, [onClicked = std::move(onClicked)] {
        if (onClicked)
            onClicked();
    });
}

void TaverinAuthLink::setMuted(bool muted)
{
    AppStyleSheet::setStyleProperty(this, "muted", muted);
}

QWidget *taverinAuthPromptLine(const QString &prompt, TaverinAuthLink *link, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *label = plainLabel(prompt, {.font = TextRole::body, .role = "auth-muted", .wrap = false, .parent = line});
    layout->addWidget(label);
    link->setParent(line);
    layout->addWidget(link);
    layout->addStretch(1);
    return line;
}
