// The studio's data stays its user's: its folders are 0700 and its files 0600 from their creation.
#pragma once

#include <QFile>
#include <QString>

namespace PrivateFiles {

constexpr QFile::Permissions fileMode = QFile::ReadOwner | QFile::WriteOwner;

// Makes the folder 0700, its missing parents as the system makes them; an existing
// folder is narrowed to 0700. False on failure, with errno telling why.
bool makeFolder(const QString &path);
// Makes an empty file 0600 when there is none (nothing else can open it in between).
// False on failure, with errno telling why; an existing file is left as it is.
bool makeFile(const QString &path);
// Narrows an existing file to 0600; a missing one is fine.
void narrow(const QString &path);

} // namespace PrivateFiles
