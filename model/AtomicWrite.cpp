#include "model/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

namespace korvane {

namespace {
bool fail(QSaveFile& file, QString* error, const QString& reason) {
  if (error) *error = reason;
  file.cancelWriting();  // commit() then removes the temporary file instead of renaming it
  file.commit();
  return false;
}
}  // namespace

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // A small write only fills Qt's buffer: a full disk shows when the buffer is
  // flushed, and commit() alone would still rename the short file over the old one.
  // (A failed flush leaves Qt's text "Unknown error": the system's words say more.)
  errno = 0;
  if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
    return fail(file, error, errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString());
  // Some file systems report a lack of space only when the data reaches the disk.
  if (::fdatasync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
    return fail(file, error, QString::fromLocal8Bit(std::strerror(errno)));
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool makeFolder(const QString& folder, QString* error) {
  std::error_code failure;
  const std::filesystem::path path(folder.toStdString());
  std::filesystem::create_directories(path, failure);
  if (!failure && std::filesystem::is_directory(path, failure)) return true;
  if (error) *error = QString::fromLocal8Bit(failure ? failure.message() : std::strerror(ENOTDIR));
  return false;
}

QString writeProblem(const QString& folder) {
  QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  QString problem;
  if (::write(fd, "x", 1) != 1 || ::fdatasync(fd) != 0) problem = QString::fromLocal8Bit(std::strerror(errno));
  ::close(fd);
  ::unlink(path.constData());
  return problem;
}

}  // namespace korvane
