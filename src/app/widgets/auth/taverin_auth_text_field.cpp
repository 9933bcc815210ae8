/*
 * Wraps a line edit with a caption, an icon, an error line and, for passwords, a button that shows
 * or hides the text. The caller makes the line edit and hands it in; the field then parents it,
 * styles it and listens to it. Validation writes the error line, and updateBorder() derives the
 * box's look from that line and the input's focus, so it runs after a change to either. Enter
 * moves to the next input if so configured, then reports the text to the submit callback.
 */
#include "widgets/auth/taverin_auth_text_field.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/typography.h"
#include "widgets/common/accessible_notice.h"
#include "widgets/common/focus_ring.h"
#include "widgets/common/material_icons.h"
#include "theme/app_style_sheet.h"
#include "theme/color_roles.h"
#include "widgets/common/plain_label.h"
#include "widgets/common/secret_field.h"

QLineEdit *TaverinAuthTextField::newController(const QString &objectName)
{
    // Has no parent yet: the caller owns it until a field's constructor takes it into its box.
    auto *controller = new QLineEdit;
    controller->setObjectName(objectName);
    return controller;
}

TaverinAuthTextField::TaverinAuthTextField(QLineEdit *controller, const QString &label, const QString &hint,
                                           const QString &icon, bool isPassword, InputKind inputKind,
                                           EnterAction enterAction, Validator validator,
                                           std::function<void(QString)> onSubmitted, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_isPassword(isPassword), m_enterAction(enterAction),
      m_validator(std::move(validator)), m_onSubmitted(std::move(onSubmitted))
{
    // Before anything names the input: its interface is the secret one from the start.
    if (isPassword)
        SecretField::mark(m_controller);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *caption = plainLabel(label, {.font = TextRole::label,
                                       .role = "auth-text",
                                       .objectName = QStringLiteral("fieldLabel"),
                                       .wrap = false,
                                       .parent = this});
    layout->addWidget(caption);

    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("fieldBox"));
    m_box->setProperty("role", "auth-field");
    auto *boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(12, 0, 6, 0);
    boxLayout->setSpacing(8);
    boxLayout->addWidget(MaterialIcons::label(icon, 18, m_box, QStringLiteral("auth-muted")));
    // From here the box owns the input, which is deleted with the field, so a caller must not use
    // its pointer after that.
    m_controller->setParent(m_box);
    m_controller->setPlaceholderText(hint);
    m_controller->setFrame(false);
    m_controller->setMinimumHeight(44);
    m_controller->setFont(Typography::font(TextRole::input));
    m_controller->setProperty("role", "auth-input");
    // The sheet cannot give a hint colour; the kit's colours are the same in both themes.
    QPalette hintPalette = m_controller->palette();
    hintPalette.setColor(QPalette::PlaceholderText, themeColor(ColorRole::authMuted));
    m_controller->setPalette(hintPalette);
    m_controller->setAccessibleName(label);
    // No autocorrection anywhere, no suggestions for secrets; the kind picks the keyboard.
    Qt::InputMethodHints hints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    if (inputKind == InputKind::emailAddress)
        hints |= Qt::ImhEmailCharactersOnly;
    else if (inputKind == InputKind::number)
        hints |= Qt::ImhDigitsOnly;
    if (isPassword)
        hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
    m_controller->setInputMethodHints(hints);
    boxLayout->addWidget(m_controller, 1);
    if (isPassword) {
        // Exists for password fields only; it stays null in the others, which is why setObscured()
        // returns early for them.
        m_toggle = new QAction(this);
        m_toggle->setObjectName(QStringLiteral("obscureToggle"));
        m_controller->addAction(m_toggle, QLineEdit::TrailingPosition);
        connect(m_toggle, &QAction::triggered, this, [this] { setObscured(!_obscured); });
        // The line edit makes the toggle's button with no focus: Tab reaches it after the
        // field (a click leaves the focus in the field), and it shows the ring then.
        for (QObject *object : m_toggle->associatedObjects()) {
            // The action is associated with the line edit as well as with the button made for it,
            // so the cast picks out the button. This works only after addAction() above has
            // created it.
            if (auto *button = qobject_cast<QToolButton *>(object)) {
                button->setFocusPolicy(Qt::TabFocus);
                QWidget::setTabOrder(m_controller, button);
                FocusRing::follow(button, ThemeShape::buttonRadius, ColorRole::authAccent, FocusRing::edgeInset);
            }
        }
    }
    layout->addWidget(m_box);

    m_error = plainLabel(
        QString(),
        {.font = TextRole::caption, .role = "auth-error", .objectName = QStringLiteral("fieldError"), .parent = this});
    m_error->hide();
    AccessibleNotice::mark(m_error);
    layout->addWidget(m_error);

    // The focus changes of the input go to the input itself, so the field watches them through a
    // filter to keep the border up to date.
    m_controller->installEventFilter(this);
    connect(m_controller, &QLineEdit::returnPressed, this, &TaverinAuthTextField::onEnter);
    // Both calls need the finished widgets: setObscured() uses the toggle of a password field, and
    // updateBorder() reads the error label and styles the box.
    setObscured(true);
    updateBorder();
}

QString TaverinAuthTextField::text() const
{
    return m_controller->text();
}

QString TaverinAuthTextField::errorText() const
{
    // isHidden() reflects the label's own state, so an error is still reported while the screen
    // around it is not on display.
    return m_error->isHidden() ? QString() : m_error->text();
}

bool TaverinAuthTextField::validate()
{
    // A field without a validator passes with any text.
    const auto message = m_validator ? m_validator(m_controller->text()) : std::nullopt;
    if (message) {
        // Worked out before the label is changed, or the texts would match each time. Validating
        // twice with the same mistake raises one notice; a different message raises another.
        const bool news = m_error->isHidden() || *message != m_error->text();
        m_error->setText(*message);
        if (news)
            AccessibleNotice::show(m_error, *message);
    } else {
        m_error->clear();
        m_error->hide();
    }
    // Has to follow the change to the error label, whose visibility it reads.
    updateBorder();
    return !message;
}

// Removes the message without running the validator, so the text may still be invalid; the next
// validate() decides again.
void TaverinAuthTextField::clearError()
{
    m_error->clear();
    m_error->hide();
    updateBorder();
}

void TaverinAuthTextField::focusInput()
{
    m_controller->setFocus(Qt::OtherFocusReason);
}

void TaverinAuthTextField::resetObscured()
{
    setObscured(true);
}

void TaverinAuthTextField::setObscured(bool obscured)
{
    _obscured = obscured;
    // A plain field shows its text whatever the flag says, and has no toggle to update.
    if (!m_isPassword) {
        m_controller->setEchoMode(QLineEdit::Normal);
        return;
    }
    m_controller->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The icon and the text name what a click will do, not the present state: hidden text offers
    // "visibility" and "Show password".
    const QString glyph = obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off");
    m_toggle->setIcon(MaterialIcons::icon(glyph, 18, ColorRole::authMuted));
    m_toggle->setData(glyph);
    // The text names the line edit's button for assistive technology; it shows the icon only.
    const QString what = obscured ? QStringLiteral("Show password") : QStringLiteral("Hide password");
    m_toggle->setText(what);
    m_toggle->setToolTip(what);
}

void TaverinAuthTextField::updateBorder()
{
    // Focus and an error share one look, so a field with an error keeps it after losing the focus,
    // and a valid one drops it.
    const bool alert = m_controller->hasFocus() || !m_error->isHidden();
    AppStyleSheet::setStyleProperty(m_box, "alert", alert);
}

bool TaverinAuthTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Qt moves the focus before it sends these events, so hasFocus() already gives the new state
    // in updateBorder().
    if (watched == m_controller && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateBorder();
    // The event is passed on, so the line edit still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void TaverinAuthTextField::onEnter()
{
    // Read before the focus moves, so the callback gets the text as it was when Enter was pressed.
    // The callback runs for either enter action, after any move.
    const QString text = m_controller->text();
    if (m_enterAction == EnterAction::next) {
        // The next input of the window's focus chain.
        for (QWidget *w = m_controller->nextInFocusChain(); w && w != m_controller; w = w->nextInFocusChain()) {
            // Widgets that are not line edits, such as a password field's toggle button, are
            // passed over, and so are hidden or disabled inputs. The chain is a ring, so from the
            // last input the search goes on to the window's first; with no other match it ends
            // back here and the focus stays.
            auto *edit = qobject_cast<QLineEdit *>(w);
            if (edit && edit->isVisibleTo(window()) && edit->isEnabled()) {
                // The Tab reason makes the line edit select its content, just as if the user had
                // pressed Tab.
                edit->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // Done ends the editing but leaves the focus in the field, so the next Tab goes on from
    // here; a form that finds the field wanting moves the focus to the first such field.
    if (m_onSubmitted)
        m_onSubmitted(text);
}
