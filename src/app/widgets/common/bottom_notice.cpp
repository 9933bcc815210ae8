#include "widgets/common/bottom_notice.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
const QString kName = QStringLiteral("BottomNotice");

// Keeps the notice at the bottom centre of its window while the window resizes.
class NoticeLabel : public QLabel
{
public:
    explicit NoticeLabel(QWidget *window) : QLabel(window)
    {
        setObjectName(kName);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setMargin(12);
        window->installEventFilter(this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            hide();
            setText(QString());
        });
    }

    void present(const QString &text, ColorRole background, int durationMs)
    {
        setText(text);
        m_background = background;
        place();
        show();
        raise();
        m_timer.start(durationMs);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(m_background));
        painter.drawRoundedRect(rect(), ThemeShape::noticeRadius, ThemeShape::noticeRadius);
        painter.end();
        QLabel::paintEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parentWidget())
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QWidget *window = parentWidget();
        const int width = std::min(560, std::max(200, window->width() - 48));
        setFixedWidth(width);
        adjustSize();
        move((window->width() - width) / 2, window->height() - height() - 24);
    }

    QTimer m_timer;
    ColorRole m_background = ColorRole::accentDeep;
};
} // namespace

void BottomNotice::show(QWidget *context, const QString &text, ColorRole background, int durationMs)
{
    if (!context)
        return;
    QWidget *window = context->window();
    auto *label = window->findChild<NoticeLabel *>(kName, Qt::FindDirectChildrenOnly);
    if (!label)
        label = new NoticeLabel(window);
    label->present(text, background, durationMs);
}

QString BottomNotice::currentText(QWidget *context)
{
    if (!context)
        return {};
    const auto *label = context->window()->findChild<QLabel *>(kName, Qt::FindDirectChildrenOnly);
    return label && label->isVisible() ? label->text() : QString();
}
