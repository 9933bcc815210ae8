// A text input holding a secret, as assistive technology reads it.
#pragma once

class QLineEdit;

// A secret input never puts its text on the accessibility bus, masked or shown: its
// interface reads one bullet for each character (the screen reader says "bullet"), with
// the password role, and its text changes reach the bus as bullets
// (`AccessibilityUpdates`).
namespace SecretField {

// Marks `input` before it shows; an interface already made for it is replaced.
void mark(QLineEdit *input);

} // namespace SecretField
