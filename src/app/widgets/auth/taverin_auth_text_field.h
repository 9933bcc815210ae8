#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;

// A labelled input of the signed-out screens: icon at the start, hint while empty, the
// validator's message under it in red, and for secret fields a show / hide toggle.
// Validation runs only when the form is submitted (validate()).
class TaverinAuthTextField : public QWidget
{
    Q_OBJECT
public:
    enum class InputKind { emailAddress, text, number };
    enum class EnterAction { next, done };
    using Validator = std::function<std::optional<QString>(const std::optional<QString> &)>;

    // controller: the screen's input, which it creates and keeps for the field.
    TaverinAuthTextField(QLineEdit *controller, const QString &label, const QString &hint, const QString &icon,
                         bool isPassword, InputKind inputKind, EnterAction enterAction, Validator validator,
                         std::function<void(QString)> onSubmitted = {}, QWidget *parent = nullptr);

    // A new input for a screen to keep, named for its tests.
    static QLineEdit *newController(const QString &objectName);

    QLineEdit *controller() const { return m_controller; }
    QString text() const;
    bool isObscured() const { return _obscured; }
    // The toggle at the end of a secret field; none for other fields.
    QAction *obscureToggle() const { return m_toggle; }
    // The message under the input, empty when none.
    QString errorText() const;

    // Runs the validator and shows its message; true when the text passes.
    bool validate();
    void clearError();
    // Puts the keyboard focus in the input.
    void focusInput();
    // A field shown anew starts masked again.
    void resetObscured();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setObscured(bool obscured);
    void updateBorder();
    void onEnter();

    QLineEdit *m_controller;
    bool m_isPassword;
    EnterAction m_enterAction;
    Validator m_validator;
    std::function<void(QString)> m_onSubmitted;
    bool _obscured = true;
    QAction *m_toggle = nullptr;
    QFrame *m_box = nullptr;
    QLabel *m_error = nullptr;
};
