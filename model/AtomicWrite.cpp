#include "model/AtomicWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// A lock on a folder (flock on the folder itself: no file of its own), let go when this
// ends. Not held when the folder can't be opened or the file system has no such locks.
class FolderLock {
 public:
  FolderLock(const QString& folder, int operation) {
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // A removal of leftovers holds the lock exclusively for a few unlinks at most: wait
    // that long, and go on without the lock rather than hang.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (::flock(fd_, operation | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if ((operation & LOCK_EX) != 0) break;  // a removal waits for no write
      ::usleep(2'000);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

bool fail(QSaveFile& file, QString* error, const QString& reason) {
  if (error) *error = reason;
  file.cancelWriting();  // commit() then removes the temporary file instead of renaming it
  file.commit();
  return false;
}
}  // namespace

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  // Qt would say "Existing file … is not writable", in its words.
  if (isReadOnlyFile(path)) {
    if (error)
      *error = QCoreApplication::translate("AtomicWrite", "\u201C%1\u201D is read-only").arg(QFileInfo(path).fileName());
    return false;
  }
  const FolderLock writing(QFileInfo(path).absolutePath(), LOCK_SH);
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

int removeLeftovers(const QString& path) {
  const QFileInfo target(path);
  const QDir folder = target.absoluteDir();
  const FolderLock removing(folder.path(), LOCK_EX);
  if (!removing.held()) return 0;
  const QRegularExpression temporaryName(u'^' + QRegularExpression::escape(target.fileName()) +
                                         QStringLiteral("\\.[A-Za-z0-9]{6}$"));
  int removed = 0;
  for (const QString& name :
       folder.entryList({target.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System)) {
    if (!temporaryName.match(name).hasMatch()) continue;
    const QByteArray encoded = QFile::encodeName(folder.filePath(name));
    struct stat facts {};
    if (::lstat(encoded.constData(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid()) continue;
    if (::unlink(encoded.constData()) == 0) ++removed;
  }
  return removed;
}

bool isReadOnlyFile(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  struct stat facts {};
  if (::stat(encoded.constData(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
  return ::access(encoded.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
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
