#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

#include "theme/color_roles.h"

// A rounded pill button drawn by hand from theme roles: a leading icon, its text, an
// optional status dot and a trailing icon, outlined, and tinted while highlighted.
// The composer's toggles and the selector menus are pills.
class ComposerPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ComposerPill(QWidget *parent = nullptr);

    // Setters repaint only when the value differs.
    void setLeadingIcon(const QString &name);
    void setTrailingIcon(const QString &name);
    void setLabel(const QString &text);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // The outline's role and opacity (1.0 = the role's own).
    void setBorder(ColorRole role, qreal opacity = 1.0);
    ColorRole borderRole() const { return m_borderRole; }
    // The icons' role.
    void setIconRole(ColorRole role);
    // A 7 px dot after the text, optionally with a soft glow; none by default.
    void setDot(std::optional<ColorRole> role, bool glow = false);
    std::optional<ColorRole> dotRole() const { return m_dotRole; }
    // A tooltip shown while the pointer is over the dot (the pill's own elsewhere).
    void setDotToolTip(const QString &text);
    QString dotToolTip() const { return m_dotToolTip; }
    QRect dotRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont textFont() const;
    void changed();

    QString m_leading;
    QString m_trailing;
    bool m_highlighted = false;
    ColorRole m_borderRole = ColorRole::cardBorder;
    qreal m_borderOpacity = 1.0;
    ColorRole m_iconRole = ColorRole::muted;
    std::optional<ColorRole> m_dotRole;
    bool m_dotGlow = false;
    QString m_dotToolTip;
};
