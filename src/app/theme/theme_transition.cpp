#include "theme/theme_transition.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

// The picture of a window as it looked before the restyle, drawn over it at an opacity
// that falls to zero. It lets every click through.
class ThemeCover : public QWidget
{
public:
    ThemeCover(QWidget *window, QPixmap picture) : QWidget(window), m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("ThemeCover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        raise();
        show();
    }

    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1.0;
};

} // namespace

ThemeTransition::ThemeTransition(QObject *parent) : QObject(parent)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_animation.state() != QAbstractAnimation::Running)
            return;
        const double t = value.toDouble();
        TaverinTheme::blendPainted(ThemeData::lerp(m_from, m_to, t));
        for (const auto &cover : std::as_const(m_covers)) {
            if (cover)
                static_cast<ThemeCover *>(cover.data())->setOpacity(1.0 - t);
        }
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        TaverinTheme::blendPainted(m_to);
        removeCovers();
    });
}

ThemeTransition::~ThemeTransition()
{
    removeCovers();
}

void ThemeTransition::animateTo(const ThemeData &target)
{
    m_animation.stop();
    removeCovers();
    m_from = TaverinTheme::current();
    m_to = target;
    if (m_duration <= 0) {
        TaverinTheme::apply(m_to);
        return;
    }
    coverWindows();
    TaverinTheme::apply(m_to);
    TaverinTheme::blendPainted(m_from);
    m_animation.setDuration(m_duration);
    m_animation.start();
}

void ThemeTransition::coverWindows()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || window->isMinimized() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        m_covers.append(new ThemeCover(window, window->grab()));
    }
}

void ThemeTransition::removeCovers()
{
    for (const auto &cover : std::as_const(m_covers)) {
        if (cover)
            cover->deleteLater();
    }
    m_covers.clear();
}
