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

InstanceLock::Outcome InstanceLock::tryLock() {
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
  if (lock_->tryLock(0)) {
    outcome_ = Outcome::held;
    problem_.clear();
    return false;
  }
  if (lock_->error() == QLockFile::LockFailedError) {
    qint64 pid = 0;
    QString host;
    QString program;
    // A process that has just created the file may not have written it yet: read it again for a moment.
    bool readable = lock_->getLockInfo(&pid, &host, &program);
    for (int attempt = 0; !readable && attempt < 50 && QFileInfo::exists(lock_->fileName()); ++attempt) {
      ::usleep(20'000);
      readable = lock_->getLockInfo(&pid, &host, &program);
    }
    if (readable && !host.isEmpty() && host != QSysInfo::machineHostName()) {
      outcome_ = Outcome::heldElsewhere;
      ownerProcess_ = pid;
      ownerHost_ = host;
      problem_ = QCoreApplication::translate("InstanceLock",
                                             "its lock file \u201C%1\u201D says Korvane runs on the computer "
                                             "\u201C%2\u201D (process %3)")
                     .arg(fileName(), host)
                     .arg(pid);
      return false;
    }
    if (readable && processRuns(pid, program)) {
      outcome_ = Outcome::heldByAnother;
      ownerProcess_ = pid;
      problem_.clear();
      return false;
    }
    if (!readable && !QFileInfo::exists(lock_->fileName())) {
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
