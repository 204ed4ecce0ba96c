#pragma once
// Where a save dialog starts: the folder the user last saved into during this session,
// else the user's documents folder, else the home folder (never the process's working
// folder, which for a desktop launch means nothing to the user).

#include <QString>

namespace korvane {

// The rule: `remembered` when it still exists, else `documents` when it exists, else `home`.
QString exportStartFolder(const QString& remembered, const QString& documents, const QString& home);
// The rule applied to this session's remembered folder and the user's folders.
QString exportStartFolder();
// Remembers the folder of a file the user chose to save, for the rest of the session.
void rememberExportFolder(const QString& savedFilePath);

}  // namespace korvane
