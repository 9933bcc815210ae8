/*
 * Paints a gradient button by hand and swaps its label for a spinner while work is running. The
 * loading flag ties the parts together: setLoading() changes it, the click handler checks it
 * before calling onPressed, and paintEvent() uses it to choose between label and spinner. The
 * button stays enabled while loading, so the clicked signal is still emitted and only the
 * onPressed call is held back.
 */
#include "widgets/auth/taverin_auth_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "theme/typography.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/focus_ring.h"
#include "theme/accent_gradient.h"
#include "theme/color_roles.h"

TaverinAuthButton::TaverinAuthButton(const QString &label, bool isLoading, std::function<void()> onPressed,
                                     QWidget *parent)
    : QAbstractButton(parent), onPressed(std::move(onPressed))
{
    FocusRing::drawnByHand(this); // its painting shows the focus
    setText(label);
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFont(Typography::font(TextRole::primaryButton));
    m_spinner = new CircularProgressIndicator(this);
    m_spinner->setFixedSize(20, 20);
    m_spinner->setStrokeWidth(2.2);
    m_spinner->setColorRole(ColorRole::onAccent);
    m_spinner->hide();
    // The member is read at each click, not captured, so an onPressed assigned later takes effect;
    // the this-> is needed because the constructor's parameter has the same name.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_isLoading && this->onPressed)
            this->onPressed();
    });
    // Comes after the spinner is created, since setLoading() uses it.
    setLoading(isLoading);
}

void TaverinAuthButton::setLoading(bool isLoading)
{
    m_isLoading = isLoading;
    m_spinner->setVisible(isLoading);
    update();
}

QSize TaverinAuthButton::sizeHint() const
{
    // Leaves 24 px on either side of the centred label: a 100 px wide text asks for 148 by 46.
    return {fontMetrics().horizontalAdvance(text()) + 48, 46};
}

void TaverinAuthButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPainterPath path = fillAccentGradient(painter, QRectF(rect()), 12, ColorRole::authAccentDeep,
                                                 ColorRole::authAccent);
    // The path returned by the gradient fill is used again, so the shade keeps to the same rounded
    // corners.
    if (isDown() && !m_isLoading)
        painter.fillPath(path, QColor(0, 0, 0, 40)); // pressed: 16 % darker
    if (hasFocus()) // the focus ring follows the button's rounded shape, inside its edge
        FocusRing::paint(painter, QRectF(rect()), 12, themeColor(ColorRole::onAccent));
    if (m_isLoading) {
        // Centred on each paint, so it follows the button's width: at 300 by 46 the 20 px spinner
        // lands at (140, 13).
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        return;
    }
    painter.setPen(themeColor(ColorRole::onAccent));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
