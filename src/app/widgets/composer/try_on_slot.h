#pragma once

// One of the two try-on slots: a whole-slot tap target that shows and picks a photo.
#include <QFrame>
#include <QString>

#include <functional>

class AttachmentThumb;
class ElidingLabel;
class QLabel;
class QToolButton;

class TryOnSlot : public QFrame
{
    Q_OBJECT
public:
    TryOnSlot(const QString &title, const QString &iconName, const QString &emptyLine, const QString &closeToolTip,
              QWidget *parent = nullptr);

    // Pressing the slot (mouse, Space or Enter) and its close button.
    std::function<void()> onActivated;
    std::function<void()> onRemove;

    // Shows a photo (highlighted, with the check mark and the close button) or the
    // empty slot.
    void setPhoto(const QByteArray &bytes, const QString &name);
    bool isFilled() const { return m_filled; }

    AttachmentThumb *thumb() const { return m_thumb; }
    ElidingLabel *line() const { return m_line; }
    QLabel *check() const { return m_check; }
    QToolButton *closeButton() const { return m_close; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_emptyLine;
    bool m_filled = false;
    bool m_pressed = false;
    AttachmentThumb *m_thumb;
    QLabel *m_check;
    ElidingLabel *m_line;
    QToolButton *m_close;
};
