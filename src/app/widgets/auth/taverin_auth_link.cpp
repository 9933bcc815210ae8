#include "widgets/auth/taverin_auth_link.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/typography.h"
#include "widgets/auth/taverin_auth_palette.h"

TaverinAuthLink::TaverinAuthLink(const QString &text, std::function<void()> onClicked, QWidget *parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(Typography::font(13, QFont::DemiBold));
    setColor(TaverinAuthPalette::accent);
    connect(this, &QPushButton::clicked, this, [onClicked = std::move(onClicked)] {
        if (onClicked)
            onClicked();
    });
}

void TaverinAuthLink::setColor(const QColor &color)
{
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 0; }"
                                 "QPushButton:disabled { color: %1; }")
                      .arg(color.name(QColor::HexRgb)));
}

QWidget *taverinAuthPromptLine(const QString &prompt, TaverinAuthLink *link, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *label = new QLabel(prompt, line);
    label->setFont(Typography::font(13));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(TaverinAuthPalette::muted.name()));
    layout->addWidget(label);
    link->setParent(line);
    layout->addWidget(link);
    layout->addStretch(1);
    return line;
}
