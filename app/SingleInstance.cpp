#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {

namespace {

const QByteArray showRequest = QByteArrayLiteral("show\n");
const QByteArray shownAnswer = QByteArrayLiteral("shown\n");

// Where QLocalServer puts a socket given by name alone.
QString socketPath(const QString& serverName) {
  return QDir::isAbsolutePath(serverName) ? serverName : QDir(QDir::tempPath()).filePath(serverName);
}

// Asks the running instance at the other end of `fd` to show its window and waits for
// its answer: a process that hangs, is stopped or is still blocked in its start never
// gives one. Closes `fd`.
bool askToShow(int fd, const QDeadlineTimer& deadline) {
  QByteArray answer;
  if (::send(fd, showRequest.constData(), static_cast<std::size_t>(showRequest.size()), MSG_NOSIGNAL) ==
      showRequest.size()) {
    while (!answer.contains('\n')) {
      pollfd waiting{fd, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[64];
      const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) break;  // gone without an answer
      answer.append(buffer, count);
    }
  }
  ::close(fd);
  return answer == shownAnswer;
}

}  // namespace

SingleInstance::SingleInstance(QString serverName, QByteArray lockName, QObject* parent)
    : QObject(parent),
      serverName_(std::move(serverName)),
      lockName_(std::move(lockName)),
      userLock_(lockName_),
      runningLock_(lockPathFor(serverName_)) {
  answer(userServer_);
  answer(server_);
}

void SingleInstance::answer(QLocalServer& server) {
  connect(&server, &QLocalServer::newConnection, this, [this, &server] {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // Anyone may reach a name in the abstract namespace, and another user may have
      // left a socket in the temporary folder.
      if (!peerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) return;
        if (socket->readLine() == showRequest) {
          emit activationRequested();
          socket->write(shownAnswer);
        }
        socket->disconnectFromServer();
      });
    }
  });
}

QString SingleInstance::defaultServerName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("korvane"));
  return QStringLiteral("korvane-%1").arg(::getuid());
}

QByteArray SingleInstance::defaultLockName() { return UserLock::nameFor(::geteuid()); }

QString SingleInstance::lockPathFor(const QString& serverName) { return socketPath(serverName) + QStringLiteral(".lock"); }

SingleInstance::Start SingleInstance::start(InstanceLock& stateLock, int handOverMs) {
  const QDeadlineTimer deadline(handOverMs);
  for (;;) {
    // The holder of a lock that another start has, and the way to it (its user lock's
    // connection, else the socket).
    int connection = -1;
    qint64 holder = 0;
    const UserLock::Outcome user = userLock_.tryLock();
    if (user == UserLock::Outcome::heldByAnother) {
      connection = userLock_.takeConnection();
      holder = userLock_.ownerProcess();
    } else if (const RunningLock::Outcome running = runningLock_.tryLock();
               running == RunningLock::Outcome::heldByAnother) {
      // Held by a Korvane that didn't see this user lock (another network namespace).
      holder = runningLock_.ownerProcess();
    } else if (stateLock.tryLock(user == UserLock::Outcome::held || running == RunningLock::Outcome::held) ==
               InstanceLock::Outcome::heldByAnother) {
      // Held by a Korvane that decided with another running lock (another session's).
      // (A lock file naming another computer decides nothing here: a Korvane there
      // couldn't be asked for its window; the model heeds it for its saves.)
      holder = stateLock.ownerProcess();
    } else {
      if (user == UserLock::Outcome::held) userServer_.listen(userLock_.takeListener());
      if (running == RunningLock::Outcome::held || stateLock.outcome() == InstanceLock::Outcome::held) {
        // Holding a folder's lock, any socket under the name is a dead instance's.
        QLocalServer::removeServer(serverName_);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.listen(serverName_);
        return Start::running;
      }
      // Without a folder's lock a live socket can't be told from a stale one: replace
      // nothing. (With access options Qt binds elsewhere and renames the socket over the
      // name; a plain bind fails where a socket is already there.)
      if (user != UserLock::Outcome::held && askAtSocket(500)) return Start::handedOver;
      server_.setSocketOptions(QLocalServer::NoOptions);
      server_.listen(serverName_);
      return Start::running;
    }

    if (connection < 0) {
      const LocalPeer peer = connectToListener(QFile::encodeName(socketPath(serverName_)));
      if (peer.fd >= 0 && peer.user != ::geteuid()) ::close(peer.fd);  // not this user's Korvane
      else connection = peer.fd;
    }
    if (connection >= 0 && askToShow(connection, deadline)) {
      runningProcess_ = holder;
      return Start::handedOver;
    }
    if (deadline.hasExpired()) {
      runningProcess_ = holder;
      return Start::unanswered;
    }
    // Not listening yet, or just ended: look again.
    QThread::msleep(20);
  }
}

bool SingleInstance::askAtSocket(int timeoutMs) {
  const LocalPeer peer = connectToListener(QFile::encodeName(socketPath(serverName_)));
  if (peer.fd < 0) return false;
  if (peer.user != ::geteuid()) {
    ::close(peer.fd);
    return false;
  }
  return askToShow(peer.fd, QDeadlineTimer(timeoutMs));
}

}  // namespace korvane
