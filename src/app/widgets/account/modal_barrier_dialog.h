// A modal dialog drawn as a card over a dimmed layer that covers its window.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QFrame;
class QVBoxLayout;

// The dialog covers the window of its context with a dim layer and shows its content
// in a centred card. When it is dismissible, a click on the layer outside the card (or
// Escape) closes it without an answer (rejected); otherwise only its buttons close it.
// Opened with open() and awaited on finished(); never run with a nested exec().
class ModalBarrierDialog : public QDialog
{
    Q_OBJECT
public:
    // `cardName` is the card's object name, given at birth so that the sheet's rules for it
    // hold from its first polish.
    ModalBarrierDialog(QWidget *context, int maxCardWidth, bool barrierDismissible,
                       const QString &cardName = QStringLiteral("BarrierCard"));

    QFrame *card() const { return m_card; }
    // The card's own column, for the content.
    QVBoxLayout *content() const { return m_content; }
    bool isBarrierDismissible() const { return m_dismissible; }
    void setBarrierDismissible(bool dismissible) { m_dismissible = dismissible; }

    // A point on the dim layer outside the card (for a click outside).
    QPoint outsidePoint() const;

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cover();

    QPointer<QWidget> m_window;
    // The window beneath, where translucent windows do not show it (else null).
    QPixmap m_behind;
    QFrame *m_card = nullptr;
    QVBoxLayout *m_content = nullptr;
    bool m_dismissible = true;
    bool m_inDone = false;
};
