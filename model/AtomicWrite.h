#pragma once
// The one way Korvane writes a file: to a temporary file beside it, every byte
// checked on its way to the disk, then renamed over the old file. A failure at
// any step leaves the old file as it was and says why.

#include <QByteArray>
#include <QString>

namespace korvane {

// False with the reason in *error (the system's words, e.g. "No space left on device",
// or Korvane's: "“Korvane.conf” is read-only") when the file couldn't be written; the
// previous file then stays untouched. A link is written through: its target is
// replaced. While its temporary file exists, the write holds its folder's lock shared
// (flock), so that removeLeftovers() leaves that file alone.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// A name for a write's temporary file beside `path` (the file a link leads to): the
// file's name, ".korvane-save-" and six random letters or digits. No other program and no
// user's copy is named so, which is what lets removeLeftovers() tell such a file apart.
QString temporaryFileFor(const QString& path);

// Removes the temporary files that writes of `path` left behind when their process was
// killed: only files named as temporaryFileFor() names them, and of those only this
// user's ordinary files (never a link, a folder or another user's file). A user's copy
// (".backup", ".orig01", ...) is never touched. Only while no write is running there (it
// takes the folder's lock exclusively, and does nothing when it can't have it); how many
// files went.
int removeLeftovers(const QString& path);

// Whether the file exists and this user may not write it (its permissions, or an
// immutable file), though its folder and disk may be writable.
bool isReadOnlyFile(const QString& path);

// What about the file itself, rather than its folder or disk, keeps it from being
// written: read-only (isReadOnlyFile), a folder where the file should be, or a link to a
// file in a folder that doesn't exist.
enum class FileObstacle { none, readOnly, folder, brokenLink };
FileObstacle fileObstacle(const QString& path);
// Where a link at `path` finally leads (the path itself when it is no link).
QString linkedFile(const QString& path);

// Creates the folder with any missing parents (an existing folder is fine); false with
// the reason in *error (e.g. "Not a directory" when a file stands in its place).
bool makeFolder(const QString& folder, QString* error = nullptr);

// Why nothing can be written in the folder, found by writing a byte there and syncing
// it (the system's words); empty when that works.
QString writeProblem(const QString& folder);

}  // namespace korvane
