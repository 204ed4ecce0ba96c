#pragma once
// The one way Korvane writes a file: to a temporary file beside it, every byte
// checked on its way to the disk, then renamed over the old file. A failure at
// any step leaves the old file as it was and says why.

#include <QByteArray>
#include <QString>

namespace korvane {

// False with the reason in *error (the system's words, e.g. "No space left on device",
// or Korvane's: "“Korvane.conf” is read-only") when the file couldn't be written; the
// previous file then stays untouched. While its temporary file exists, the write holds
// its folder's lock shared (flock), so that removeLeftovers() leaves that file alone.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes the temporary files that writes of `path` left behind when their process was
// killed: this user's ordinary files in the file's folder named as the file, a dot and
// six letters or digits. Only while no write is running there (it takes the folder's
// lock exclusively, and does nothing when it can't have it); how many files went.
int removeLeftovers(const QString& path);

// Whether the file exists and this user may not write it (its permissions, or an
// immutable file), though its folder and disk may be writable.
bool isReadOnlyFile(const QString& path);

// Creates the folder with any missing parents (an existing folder is fine); false with
// the reason in *error (e.g. "Not a directory" when a file stands in its place).
bool makeFolder(const QString& folder, QString* error = nullptr);

// Why nothing can be written in the folder, found by writing a byte there and syncing
// it (the system's words); empty when that works.
QString writeProblem(const QString& folder);

}  // namespace korvane
