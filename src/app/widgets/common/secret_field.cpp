// A text input holding a secret, as assistive technology reads it.
#include "widgets/common/secret_field.h"

#include <QAccessibleWidget>
#include <QLineEdit>

#include "widgets/common/accessibility_updates.h"

namespace {

// Gives a marked line edit an accessible interface that answers with bullets in place of its
// characters. There is one bullet for each UTF-16 unit of the text, so lengths, cursor and
// selection positions still match what was typed. Marking installs the factory once, sets the mark
// and then replaces an interface made earlier. That order matters, since the factory makes this
// interface only for an input that already has the mark.
QString secretBullets(qsizetype count)
{
    return QString(count, QChar(AccessibilityUpdates::secretBullet));
}

class SecretFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit SecretFieldAccessible(QLineEdit *input) : QAccessibleWidget(input, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the second base class, whose address differs from that of the whole
        // object; a bare `this` passed as void* would point at the wrong part.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !input()->isReadOnly();
        state.readOnly = input()->isReadOnly();
        // Set whatever the echo mode is, so a field that currently shows its characters still
        // reads as a password.
        state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Value:
            return secretBullets(length());
        case QAccessible::Description: {
            const QString own = QAccessibleWidget::text(t);
            return own.isEmpty() ? input()->placeholderText() : own;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The text interface: positions and lengths as typed, bullets for characters.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // A line edit has at most one selection, so an index other than 0 gets the empty range 0
        // to 0.
        if (index == 0 && input()->hasSelectedText()) {
            *start = input()->selectionStart();
            *end = input()->selectionEnd();
        }
    }
    int selectionCount() const override { return input()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { input()->deselect(); }
    // QLineEdit takes a start and a length, not an end: 2 to 5 becomes start 2, length 3.
    void setSelection(int, int start, int end) override { input()->setSelection(start, end - start); }
    int cursorPosition() const override { return input()->cursorPosition(); }
    void setCursorPosition(int position) override { input()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        start = qBound(0, start, length());
        // A negative end means the end of the text. With 8 characters, 3 to -1 gives 5 bullets and
        // 6 to 20 gives 2. The start is clamped first, so it can serve as the lower bound here.
        end = end < 0 ? length() : qBound(start, end, length());
        return secretBullets(end - start);
    }
    int characterCount() const override { return length(); }
    // Where a character is drawn would tell how wide it is: the field's own box instead.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &point) const override
    {
        return input()->cursorPositionAt(input()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    // The cast holds because the constructor accepts nothing but a QLineEdit.
    QLineEdit *input() const { return static_cast<QLineEdit *>(widget()); }
    int length() const { return int(input()->text().size()); }
};

QAccessibleInterface *secretFieldAccessible(const QString &, QObject *object)
{
    if (AccessibilityUpdates::isSecret(object)) {
        if (auto *input = qobject_cast<QLineEdit *>(object))
            return new SecretFieldAccessible(input);
    }
    return nullptr;
}

} // namespace

namespace SecretField {

void mark(QLineEdit *input)
{
    static const bool installed = [] {
        QAccessible::installFactory(secretFieldAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    AccessibilityUpdates::markSecret(input);
    // An interface asked for before the mark reads the text: the next one asked for is ours.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(input);
    // Qt keeps one interface for each object and returns it again on later queries, so the factory
    // is asked anew only after the old interface is deleted.
    if (iface && !dynamic_cast<SecretFieldAccessible *>(iface)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        QAccessible::queryAccessibleInterface(input);
    }
}

} // namespace SecretField
