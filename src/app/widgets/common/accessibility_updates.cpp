// The studio's filter of what assistive technology hears about changes.
#include "widgets/common/accessibility_updates.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace {

// Key of the dynamic property that markSecret writes and isSecret reads; both must use the same
// one, or a marked input would go unmasked.
const char *const secretProperty = "accessibleSecret";

// The handler found in place at install time; null sends updates by the other route in passOn, to
// the platform's bridge.
QAccessible::UpdateHandler nextHandler = nullptr;
bool installed = false;

// The object whose focus assistive technology was told of last.
QPointer<QObject> &reportedFocus()
{
    // A QPointer clears itself when the object dies, so a later object at the same address is not
    // mistaken for one already reported.
    static QPointer<QObject> object;
    return object;
}

// A caret or selection move held back until its input's focus is reported.
struct HeldMove
{
    // The input may be destroyed while its move waits; passOnHeld then drops the move.
    QPointer<QObject> object;
    QAccessible::Event type;
    int cursor = 0;
    // Filled and read for selection moves only; a caret move leaves both at -1.
    int selectionStart = -1;
    int selectionEnd = -1;
};

QList<HeldMove> &heldMoves()
{
    static QList<HeldMove> moves;
    return moves;
}

QObject *objectOf(QAccessibleEvent *event)
{
    // An event can name its object directly or only through an interface. The result may be null,
    // which holdsBack and isSecret both accept.
    if (QObject *object = event->object())
        return object;
    QAccessibleInterface *iface = event->accessibleInterface();
    return iface ? iface->object() : nullptr;
}

void studioUpdateHandler(QAccessibleEvent *event);

// On to the handler installed before ours, else to the platform's bridge, which Qt calls
// only while no handler is installed.
void passOn(QAccessibleEvent *event)
{
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // With our handler still in place updateAccessibility would call it again and recurse without
    // end, so it steps aside for this one call.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(studioUpdateHandler);
}

QString secretBullets(qsizetype count)
{
    // The count is in UTF-16 code units, as are the positions in the events, so offsets still
    // match: "abc" gives three bullets.
    return QString(count, QChar(AccessibilityUpdates::secretBullet));
}

// Builds a second event of the same type with the same position and cursor, its text replaced by
// bullets of equal length. Typing "ab" at position 3 is passed on as two bullets inserted at 3.
// Types that are not handled here go on unchanged.
void passOnMasked(QAccessibleEvent *event, QObject *object)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        if (const auto *change = dynamic_cast<QAccessibleTextInsertEvent *>(event)) {
            QAccessibleTextInsertEvent masked(object, change->changePosition(),
                                              secretBullets(change->textInserted().size()));
            // The constructor works out a cursor position of its own, so the reported one is
            // copied over it.
            masked.setCursorPosition(change->cursorPosition());
            passOn(&masked);
            return;
        }
        break;
    case QAccessible::TextRemoved:
        if (const auto *change = dynamic_cast<QAccessibleTextRemoveEvent *>(event)) {
            QAccessibleTextRemoveEvent masked(object, change->changePosition(),
                                              secretBullets(change->textRemoved().size()));
            masked.setCursorPosition(change->cursorPosition());
            passOn(&masked);
            return;
        }
        break;
    case QAccessible::TextUpdated:
        if (const auto *change = dynamic_cast<QAccessibleTextUpdateEvent *>(event)) {
            // The removed text comes before the inserted one. Each is masked by its own length, so
            // three characters replaced by one still read as three replaced by one.
            QAccessibleTextUpdateEvent masked(object, change->changePosition(),
                                              secretBullets(change->textRemoved().size()),
                                              secretBullets(change->textInserted().size()));
            masked.setCursorPosition(change->cursorPosition());
            passOn(&masked);
            return;
        }
        break;
    case QAccessible::ValueChanged: {
        const auto *change = dynamic_cast<QAccessibleValueChangeEvent *>(event);
        // Only string values are masked; a value of another type goes on as it is.
        if (change && change->value().typeId() == QMetaType::QString) {
            QAccessibleValueChangeEvent masked(object, secretBullets(change->value().toString().size()));
            passOn(&masked);
            return;
        }
        break;
    }
    default:
        break;
    }
    passOn(event);
}

// Replays the held moves of one object in the order they came, or those of all objects when `only`
// is null.
void passOnHeld(QObject *only)
{
    // Moves leave the shared list before any is replayed, as a listener may cause new moves that
    // change that list. An index stays put after takeAt because the next item slides into it: from
    // A, B, A with `only` A, both A moves are taken and B stays.
    QList<HeldMove> moves;
    QList<HeldMove> &held = heldMoves();
    for (qsizetype i = 0; i < held.size();) {
        if (!only || held.at(i).object == only)
            moves.append(held.takeAt(i));
        else
            ++i;
    }
    for (const HeldMove &move : std::as_const(moves)) {
        if (!move.object)
            continue;
        // Replays go through passOn and not through studioUpdateHandler, so they cannot be held a
        // second time.
        if (move.type == QAccessible::TextCaretMoved) {
            QAccessibleTextCursorEvent caret(move.object, move.cursor);
            passOn(&caret);
        } else {
            QAccessibleTextSelectionEvent selection(move.object, move.selectionStart, move.selectionEnd);
            selection.setCursorPosition(move.cursor);
            passOn(&selection);
        }
    }
}

// A move of the input that has the focus, before its focus was reported.
bool holdsBack(QAccessibleEvent *event, QObject *object)
{
    if (event->type() != QAccessible::TextCaretMoved && event->type() != QAccessible::TextSelectionChanged)
        return false;
    // A move of an input without the focus, or with its focus already reported, has nothing to
    // wait for.
    if (!object || object != QGuiApplication::focusObject() || object == reportedFocus())
        return false;
    HeldMove move{object, event->type()};
    // The selection event derives from the cursor event, so it must be tried first; the other
    // order would match both and lose the selection's range.
    if (const auto *selection = dynamic_cast<QAccessibleTextSelectionEvent *>(event)) {
        move.cursor = selection->cursorPosition();
        move.selectionStart = selection->selectionStart();
        move.selectionEnd = selection->selectionEnd();
    } else if (const auto *caret = dynamic_cast<QAccessibleTextCursorEvent *>(event)) {
        move.cursor = caret->cursorPosition();
    } else {
        return false; // a move that carries no position: passed on as it comes
    }
    // An empty list means this move opens a new batch, so one timer serves all moves that join it.
    // A focus event that comes sooner empties the list and leaves the timer nothing to send.
    if (heldMoves().isEmpty()) {
        // A focus that is never reported (Qt reports none for some views) lets the moves
        // go on the next turn.
        QTimer::singleShot(0, qApp, [] { passOnHeld(nullptr); });
    }
    heldMoves().append(move);
    return true;
}

void studioUpdateHandler(QAccessibleEvent *event)
{
    QObject *object = objectOf(event);
    if (holdsBack(event, object))
        return;
    if (AccessibilityUpdates::isSecret(object))
        passOnMasked(event, object);
    else
        passOn(event);
    // This runs after the focus event itself was passed on, which gives the promised order. A
    // focus event without an object makes passOnHeld release everything.
    if (event->type() == QAccessible::Focus) {
        reportedFocus() = object;
        passOnHeld(object);
    }
}

} // namespace

namespace AccessibilityUpdates {

void install()
{
    // A second installation would return our own handler as the previous one, and passOn would
    // then call itself for ever.
    if (installed)
        return;
    installed = true;
    nextHandler = QAccessible::installUpdateHandler(studioUpdateHandler);
}

void markSecret(QObject *input)
{
    install();
    if (input)
        input->setProperty(secretProperty, true);
}

bool isSecret(const QObject *input)
{
    // An input never marked has no such property; the invalid variant reads as false.
    return input && input->property(secretProperty).toBool();
}

} // namespace AccessibilityUpdates
