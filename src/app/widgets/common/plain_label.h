#pragma once

#include <QString>

class QLabel;

// A wrapping label that shows its text as plain text (never as rich text: titles, names
// and server texts come from users and the network), styled by an optional role.
QLabel *plainLabel(const QString &text, const char *role = nullptr);
