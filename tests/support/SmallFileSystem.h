#pragma once
// A real file system that fills up: a tmpfs of a few pages mounted in a temporary
// folder for one test. Mounting needs root (as in CI); elsewhere the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace korvane::testing {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(int pages = 16) {
    if (!folder_.isValid()) {
      problem_ = "no temporary folder";
      return;
    }
    const std::string options = "size=" + std::to_string(pages * 4096) + ",mode=0755";
    if (::mount("korvane-test", path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.c_str()) != 0) {
      problem_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path().toLocal8Bit().constData(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& problem() const { return problem_; }
  QString path() const { return folder_.path(); }
  QString filePath(const QString& name) const { return QDir(path()).filePath(name); }

  // Writes a filler file until not one more byte fits.
  void fill() {
    const int fd = ::open(filePath(QStringLiteral(".filler")).toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND,
                          0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const QByteArray chunk(4096, 'x');
    while (::write(fd, chunk.constData(), static_cast<std::size_t>(chunk.size())) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
  }
  // Fills it but for a few free pages: room for a small file (a lock file), none for more.
  void fillLeaving(int pages) {
    const QString spare = filePath(QStringLiteral(".spare"));
    {
      QFile file(spare);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(QByteArray(pages * 4096, 's')), pages * 4096);
    }
    fill();
    QFile::remove(spare);
  }
  void makeRoom() { QFile::remove(filePath(QStringLiteral(".filler"))); }
  // Mounts it read-only, or writable again.
  bool setReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC | (readOnly ? MS_RDONLY : 0);
    return ::mount("korvane-test", path().toLocal8Bit().constData(), "tmpfs", flags, nullptr) == 0;
  }

 private:
  QTemporaryDir folder_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace korvane::testing

// Skips the test where no file system can be mounted (not root, or in a container).
#define KORVANE_SKIP_WITHOUT(fileSystem)                                                          \
  if (!(fileSystem).mounted())                                                                   \
  GTEST_SKIP() << "can't mount a small file system here (" << (fileSystem).problem() << ")"
