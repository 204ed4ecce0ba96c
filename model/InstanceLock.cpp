#include "model/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "model/AtomicWrite.h"

namespace korvane {

namespace {

// As QLockFile judges it: the process on this computer exists (perhaps as another
// user's) and still runs the program that wrote the lock.
bool processRuns(qint64 pid, const QString& program) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  const QString running = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
  return running.isEmpty() || program.isEmpty() || running == QFileInfo(program).fileName();
}

QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The socket address for `address` and its length; false when it doesn't fit.
bool localAddress(const QByteArray& address, sockaddr_un* result, socklen_t* length) {
  *result = sockaddr_un{};
  result->sun_family = AF_UNIX;
  if (address.isEmpty() || static_cast<std::size_t>(address.size()) >= sizeof(result->sun_path)) return false;
  std::memcpy(result->sun_path, address.constData(), static_cast<std::size_t>(address.size()));
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(address.size()));
  return true;
}

// What a lock file says, read as QLockFile writes it (process, program, computer, one a
// line) and never more of it than such a file holds: a huge file is no lock file.
struct LockFileText {
  bool exists = false;
  bool regular = false;
  bool readable = false;
  qint64 pid = 0;
  QString program;
  QString host;
};

constexpr std::size_t largestLockFile = 4096;

LockFileText readLockFile(const QString& path) {
  LockFileText text;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    text.exists = errno != ENOENT;
    return text;
  }
  text.exists = true;
  struct stat facts {};
  text.regular = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
  char buffer[largestLockFile + 1];
  std::size_t size = 0;
  bool failed = !text.regular;
  while (!failed && size < sizeof buffer) {
    const ssize_t count = ::read(fd, buffer + size, sizeof buffer - size);
    if (count == 0) break;
    if (count > 0) size += static_cast<std::size_t>(count);
    else failed = errno != EINTR;
  }
  ::close(fd);
  if (failed || size > largestLockFile) return text;
  const QList<QByteArray> lines = QByteArray(buffer, static_cast<qsizetype>(size)).split('\n');
  text.pid = lines.value(0).toLongLong(&text.readable);
  text.program = QString::fromUtf8(lines.value(1));
  text.host = QString::fromUtf8(lines.value(2));
  return text;
}

}  // namespace

LocalPeer connectToListener(const QByteArray& address) {
  LocalPeer peer;
  sockaddr_un socketAddress;
  socklen_t length = 0;
  if (!localAddress(address, &socketAddress, &length)) {
    peer.error = ENAMETOOLONG;
    return peer;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
    peer.error = errno;
    if (fd >= 0) ::close(fd);
    return peer;
  }
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    peer.error = errno;
    ::close(fd);
    return peer;
  }
  peer.fd = fd;
  peer.user = credentials.uid;
  peer.process = credentials.pid;
  return peer;
}

bool peerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

InstanceLock::InstanceLock(QString folder) : folder_(std::move(folder)) {}

QString InstanceLock::fileName() const { return QDir(folder_).filePath(QStringLiteral("state.lock")); }

InstanceLock::Outcome InstanceLock::tryLock(bool noOtherKorvane) {
  noOtherKorvane_ = noOtherKorvane_ || noOtherKorvane;
  if (outcome_ == Outcome::held) return outcome_;
  // A lock file that vanishes while being read was its holder's, who has just quit: try again.
  for (int round = 0; round < 3 && tryOnce(); ++round) {
  }
  return outcome_;
}

bool InstanceLock::tryOnce() {
  ownerProcess_ = 0;
  ownerHost_.clear();
  QString reason;
  if (!makeFolder(folder_, &reason)) {
    outcome_ = Outcome::unavailable;
    problem_ = reason;
    return false;
  }
  lock_ = std::make_unique<QLockFile>(fileName());
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
  // QLockFile never takes over a file that names no process. With no other Korvane
  // running, such a file is a leftover; removeStaleLockFile() still leaves it to a
  // process that holds it (one creating it this moment).
  if (noOtherKorvane_) {
    const LockFileText found = readLockFile(fileName());
    if (found.regular && !found.readable) lock_->removeStaleLockFile();
  }
  if (lock_->tryLock(0)) {
    outcome_ = Outcome::held;
    problem_.clear();
    return false;
  }
  if (lock_->error() == QLockFile::LockFailedError) {
    // A process that has just created the file may not have written it yet: read it again for a moment.
    LockFileText found = readLockFile(fileName());
    for (int attempt = 0; !found.readable && found.exists && attempt < 50; ++attempt) {
      ::usleep(20'000);
      found = readLockFile(fileName());
    }
    if (found.readable && !found.host.isEmpty() && found.host != QSysInfo::machineHostName()) {
      outcome_ = Outcome::heldElsewhere;
      ownerProcess_ = found.pid;
      ownerHost_ = found.host;
      problem_ = QCoreApplication::translate("InstanceLock",
                                             "its lock file \u201C%1\u201D says Korvane runs on the computer "
                                             "\u201C%2\u201D (process %3)")
                     .arg(fileName(), found.host)
                     .arg(found.pid);
      return false;
    }
    if (found.readable && processRuns(found.pid, found.program)) {
      outcome_ = Outcome::heldByAnother;
      ownerProcess_ = found.pid;
      problem_.clear();
      return false;
    }
    if (!found.readable && !found.exists) {
      outcome_ = Outcome::unavailable;
      problem_ = QCoreApplication::translate("InstanceLock", "its lock file changed while it was read");
      return true;
    }
  }
  // Not another instance: a lock file that can't be written, or one left by a
  // process that's gone and that this user may not remove.
  outcome_ = Outcome::unavailable;
  problem_ = writeProblem(folder_);
  if (problem_.isEmpty())
    problem_ = QCoreApplication::translate("InstanceLock", "its lock file \u201Cstate.lock\u201D can't be replaced");
  return false;
}

RunningLock::RunningLock(QString path) : path_(std::move(path)) {}

RunningLock::~RunningLock() {
  if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

RunningLock::Outcome RunningLock::tryLock() {
  if (held_) return Outcome::held;
  if (fd_ < 0) {
    // Never through a link, and only a file of this user's: the fallback folder (the
    // system's temporary folder) is everyone's.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat facts {};
    if (fd_ >= 0 && (::fstat(fd_, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid())) {
      ::close(fd_);
      fd_ = -1;
      errno = EPERM;
    }
    if (fd_ < 0) {
      problem_ = QString::fromLocal8Bit(std::strerror(errno));
      return Outcome::unavailable;
    }
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Outcome::heldByAnother;
    problem_ = QString::fromLocal8Bit(std::strerror(errno));
    return Outcome::unavailable;
  }
  held_ = true;
  problem_.clear();
  // Only for telling the user which process runs; the lock doesn't depend on it.
  const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.constData(), static_cast<std::size_t>(pid.size()), 0);
  }
  return Outcome::held;
}

qint64 RunningLock::ownerProcess() const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readLine(32).trimmed().toLongLong();
}


UserLock::UserLock(QByteArray name) : name_(std::move(name)) {}

UserLock::~UserLock() {
  if (listener_ >= 0) ::close(listener_);
  if (connection_ >= 0) ::close(connection_);
}

QByteArray UserLock::nameFor(uid_t user) { return QByteArrayLiteral("korvane-") + QByteArray::number(user); }

UserLock::Outcome UserLock::tryLock() {
  if (held_) return Outcome::held;
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  ownerProcess_ = 0;
  if (name_.isEmpty()) {
    problem_ = QCoreApplication::translate("InstanceLock", "it has no name");
    return Outcome::unavailable;
  }
  const QByteArray address = '\0' + name_;
  sockaddr_un socketAddress;
  socklen_t length = 0;
  if (!localAddress(address, &socketAddress, &length)) {
    problem_ = systemWords(ENAMETOOLONG);
    return Outcome::unavailable;
  }
  // A start racing this one may have bound the name and not listen yet, or have just
  // ended: ask again for a moment.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (attempt > 0) ::usleep(20'000);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      problem_ = systemWords(errno);
      return Outcome::unavailable;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0 && ::listen(fd, 16) == 0) {
      listener_ = fd;
      held_ = true;
      problem_.clear();
      return Outcome::held;
    }
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE) {
      problem_ = systemWords(error);
      return Outcome::unavailable;
    }
    const LocalPeer peer = connectToListener(address);
    if (peer.fd >= 0) {
      if (peer.user != ::geteuid()) {
        ::close(peer.fd);
        problem_ = QCoreApplication::translate("InstanceLock", "another user's process (%1) has its name")
                       .arg(peer.process);
        return Outcome::unavailable;
      }
      connection_ = peer.fd;
      ownerProcess_ = peer.process;
      problem_.clear();
      return Outcome::heldByAnother;
    }
    problem_ = systemWords(peer.error);
  }
  return Outcome::unavailable;
}

int UserLock::takeListener() { return std::exchange(listener_, -1); }

int UserLock::takeConnection() { return std::exchange(connection_, -1); }

}  // namespace korvane
