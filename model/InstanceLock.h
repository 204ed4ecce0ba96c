#pragma once
// The state folder's lock: the process that holds it is the only one that writes the
// folder. Only a lock held by a live process means another instance; a folder that
// can't be locked at all (read-only, another user's, a file in its place, a full disk)
// is a problem to report, not another instance. Which start runs is decided first by
// UserLock, which needs no folder at all, and RunningLock.

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <memory>

#include <sys/types.h>

namespace korvane {

class InstanceLock {
 public:
  // heldElsewhere: the lock file names a process on another computer (a home folder
  // shared between computers, or a crash's file from before this computer's name
  // changed). Whether it runs can't be told from here: nothing is written in the folder
  // while it is there, and problem() names the file and what to do.
  enum class Outcome { held, heldByAnother, heldElsewhere, unavailable };

  // Locks nothing yet: tryLock() does.
  explicit InstanceLock(QString folder);

  // Takes the lock unless this object holds it already; may be called again after
  // an unavailable outcome (the folder may have become writable). `noOtherKorvane`: the
  // locks that decide which start runs are this process's, so a lock file that can't be
  // read (empty after a power loss, or no lock file at all) is a leftover and is taken
  // over; it holds for the later calls too.
  Outcome tryLock(bool noOtherKorvane = false);
  Outcome outcome() const { return outcome_; }
  // Why the lock is unavailable, in the system's words ("Permission denied"), or for
  // heldElsewhere which file names which computer.
  const QString& problem() const { return problem_; }
  // The process holding the lock when the outcome is heldByAnother or heldElsewhere.
  qint64 ownerProcess() const { return ownerProcess_; }
  // The computer named by the lock file when the outcome is heldElsewhere.
  const QString& ownerHost() const { return ownerHost_; }
  const QString& folder() const { return folder_; }
  QString fileName() const;

 private:
  bool tryOnce();  // true when the lock should be tried again at once

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  Outcome outcome_ = Outcome::unavailable;
  QString problem_ = QStringLiteral("not locked yet");
  qint64 ownerProcess_ = 0;
  QString ownerHost_;
  bool noOtherKorvane_ = false;
};

// The lock that decides which of several starts runs where UserLock can't (its name
// taken by another user, or a Korvane in another network namespace): a file beside the
// single-instance socket (in the user's runtime folder), held with flock(). Taking it
// writes nothing to any disk and the kernel lets go of it when its process ends, however
// it ends, so it is there for the user whatever state the data folder is in and is never
// stale.
class RunningLock {
 public:
  enum class Outcome { held, heldByAnother, unavailable };

  explicit RunningLock(QString path);
  ~RunningLock();
  RunningLock(const RunningLock&) = delete;
  RunningLock& operator=(const RunningLock&) = delete;

  // Takes the lock unless this object holds it already.
  Outcome tryLock();
  // Why the lock file can't be had (the system's words), for an unavailable outcome.
  const QString& problem() const { return problem_; }
  // The process that holds the lock (as its holder wrote it in the file); 0 while unknown.
  qint64 ownerProcess() const;
  const QString& path() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
  bool held_ = false;
  QString problem_;
};

// The lock that decides which of several starts runs, needing no folder at all: a
// listening socket in Linux's abstract namespace, named with the user's ID. Binding a
// name is atomic and the kernel lets go of it when its process ends, however it ends;
// the peer's credentials tell the user's own Korvane from another user's process that
// took the name (which leaves the decision to the folders' locks).
class UserLock {
 public:
  enum class Outcome { held, heldByAnother, unavailable };

  // `name` without the abstract namespace's leading NUL; an empty name is never had.
  explicit UserLock(QByteArray name);
  ~UserLock();
  UserLock(const UserLock&) = delete;
  UserLock& operator=(const UserLock&) = delete;

  // "korvane-" and the user's numeric ID.
  static QByteArray nameFor(uid_t user);

  // Takes the lock unless this object holds it already.
  Outcome tryLock();
  // While held: the listening socket, given away once (whoever takes it keeps the lock
  // and closes it).
  int takeListener();
  // After heldByAnother: a connection to the holder, given away once.
  int takeConnection();
  // The holder found by tryLock(), from its credentials.
  qint64 ownerProcess() const { return ownerProcess_; }
  const QString& problem() const { return problem_; }

 private:
  QByteArray name_;
  int listener_ = -1;
  int connection_ = -1;
  bool held_ = false;
  qint64 ownerProcess_ = 0;
  QString problem_;
};

// A connection to the socket listening at `address` (a path, or a name in the abstract
// namespace when it starts with a NUL), made without waiting: fd -1 and the reason in
// `error` when none listens there or its queue is full.
struct LocalPeer {
  int fd = -1;
  int error = 0;
  uid_t user = static_cast<uid_t>(-1);  // the listener's, from its credentials
  qint64 process = 0;
};
LocalPeer connectToListener(const QByteArray& address);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd);

}  // namespace korvane
