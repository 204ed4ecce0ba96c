#pragma once
// The one way Korvane writes a file: to a temporary file beside it, every byte
// checked on its way to the disk, then renamed over the old file. A failure at
// any step leaves the old file as it was and says why.

#include <QByteArray>
#include <QString>

namespace korvane {

// False with the reason in *error (the system's words, e.g. "No space left on device")
// when the file couldn't be written; the previous file then stays untouched.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Creates the folder with any missing parents (an existing folder is fine); false with
// the reason in *error (e.g. "Not a directory" when a file stands in its place).
bool makeFolder(const QString& folder, QString* error = nullptr);

// Why nothing can be written in the folder, found by writing a byte there and syncing
// it (the system's words); empty when that works.
QString writeProblem(const QString& folder);

}  // namespace korvane
