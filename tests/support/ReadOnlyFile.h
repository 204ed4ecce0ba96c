#pragma once
// A file this process may not write for as long as the object lives: its write
// permissions taken away, or, for root (whom permissions don't stop), marked immutable.

#include <QFile>
#include <QString>

#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvane::testing {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(QString path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      made_ = QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
      return;
    }
    made_ = setImmutable(true);
  }
  ~ReadOnlyFile() { restore(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // False where neither can be done (a file system without the immutable flag).
  bool made() const { return made_; }
  void restore() {
    if (!made_) return;
    made_ = false;
    if (::geteuid() != 0) QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    else setImmutable(false);
  }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  QString path_;
  bool made_ = false;
};

}  // namespace korvane::testing
