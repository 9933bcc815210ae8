#pragma once

#include <QPointer>
#include <QWidget>

class ComposerState;
class QLineEdit;
class QToolButton;

// The composer's negative prompt row: a block icon, the borderless field and, while the
// field holds text, its clear button.
class ComposerNegativeRow : public QWidget
{
    Q_OBJECT
public:
    explicit ComposerNegativeRow(ComposerState *state, QWidget *parent = nullptr);

    void sync();

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }

private:
    QPointer<ComposerState> m_state;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
};
