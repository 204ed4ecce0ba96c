#include "model/AtomicWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>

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

QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What sets a write's temporary file apart from any other file beside it.
constexpr QLatin1StringView temporaryMark(".korvane-save-");

// False with errno set when not every byte got written.
bool writeAll(int fd, const QByteArray& bytes) {
  const char* next = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

QString linkedFile(const QString& path) {
  QFileInfo file(path);
  // As many links as the system itself follows; a loop of links leaves the path as it is.
  for (int depth = 0; depth < 40 && file.isSymLink(); ++depth) file.setFile(file.symLinkTarget());
  return file.isSymLink() ? path : file.filePath();
}

QString temporaryFileFor(const QString& path) {
  static constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString name = linkedFile(path) + temporaryMark;
  for (int i = 0; i < 6; ++i)
    name += QLatin1Char(characters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof characters) - 1)]);
  return name;
}

FileObstacle fileObstacle(const QString& path) {
  if (isReadOnlyFile(path)) return FileObstacle::readOnly;
  const QFileInfo target(linkedFile(path));
  if (target.isDir()) return FileObstacle::folder;
  if (QFileInfo(path).isSymLink() && !target.exists() && !target.dir().exists()) return FileObstacle::brokenLink;
  return FileObstacle::none;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  const QString name = QFileInfo(path).fileName();
  const auto failed = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  switch (fileObstacle(path)) {
    case FileObstacle::readOnly:
      return failed(QCoreApplication::translate("AtomicWrite", "\u201C%1\u201D is read-only").arg(name));
    case FileObstacle::folder:
      return failed(QCoreApplication::translate("AtomicWrite", "\u201C%1\u201D is a folder").arg(name));
    case FileObstacle::brokenLink:
      return failed(QCoreApplication::translate("AtomicWrite",
                                                "\u201C%1\u201D is a link to \u201C%2\u201D, in a folder that "
                                                "doesn't exist")
                        .arg(name, linkedFile(path)));
    case FileObstacle::none:
      break;
  }
  const QString target = linkedFile(path);
  const QByteArray targetName = QFile::encodeName(target);
  const FolderLock writing(QFileInfo(target).absolutePath(), LOCK_SH);
  struct stat old {};
  const bool replacing = ::stat(targetName.constData(), &old) == 0;
  // Until it has the old file's permissions, the new one is the user's alone; a new
  // file gets what the user's umask leaves, as any program's new file.
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = QFile::encodeName(temporaryFileFor(target));
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, replacing ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failed(systemWords(errno));
  // A file system without permissions (FAT) refuses; the file is written all the same.
  if (replacing) ::fchmod(fd, old.st_mode & 07777);
  int problem = 0;
  if (!writeAll(fd, bytes)) problem = errno;
  // Some file systems report a lack of space only when the data reaches the disk.
  else if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) problem = errno;
  if (::close(fd) != 0 && problem == 0 && errno != EINTR) problem = errno;
  if (problem == 0 && ::rename(temporary.constData(), targetName.constData()) != 0) problem = errno;
  if (problem != 0) {
    ::unlink(temporary.constData());
    return failed(systemWords(problem));
  }
  return true;
}

int removeLeftovers(const QString& path) {
  const QFileInfo target(linkedFile(path));
  const QDir folder = target.absoluteDir();
  const FolderLock removing(folder.path(), LOCK_EX);
  if (!removing.held()) return 0;
  const QString prefix = target.fileName() + temporaryMark;
  const QRegularExpression temporaryName(u'^' + QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{6}$"));
  int removed = 0;
  for (const QString& name : folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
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
  if (fd < 0) return systemWords(errno);
  QString problem;
  if (::write(fd, "x", 1) != 1 || ::fdatasync(fd) != 0) problem = systemWords(errno);
  ::close(fd);
  ::unlink(path.constData());
  return problem;
}

}  // namespace korvane
