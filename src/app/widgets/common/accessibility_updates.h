// The studio's filter of what assistive technology hears about changes.
#pragma once

class QObject;

// Qt reports every change of a view to assistive technology through one update handler.
// The studio's handler sits in front of the platform's bridge (or of a handler installed
// before it, such as a test's listener) and mends two things before passing updates on:
// - a secret input's text changes carry one bullet for each character, never the
//   characters themselves (the screen reader says "bullet");
// - a text input that reports a caret or selection move while it takes the focus, before
//   its focus is reported, has the move passed on after its focus, so a screen reader
//   announces the input it moved to before it reads the caret.
namespace AccessibilityUpdates {

// Idempotent; the studio installs it at start-up, before its window shows.
void install();

// Marks `input` as holding a secret (installs the filter when it is not yet installed).
void markSecret(QObject *input);
bool isSecret(const QObject *input);

// The bullet that stands for each character of a secret.
inline constexpr char16_t secretBullet = u'\u2022';

} // namespace AccessibilityUpdates
