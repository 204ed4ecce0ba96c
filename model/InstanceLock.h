#pragma once
// The state folder's lock: the process that holds it is the running Korvane and the
// only one that writes the folder. Only a lock held by a live process means another
// instance; a folder that can't be locked at all (read-only, another user's, a file in
// its place, a full disk) is a problem to report, not another instance.

#include <QLockFile>
#include <QString>

#include <memory>

namespace korvane {

class InstanceLock {
 public:
  enum class Outcome { held, heldByAnother, unavailable };

  // Locks nothing yet: tryLock() does.
  explicit InstanceLock(QString folder);

  // Takes the lock unless this object holds it already; may be called again after
  // an unavailable outcome (the folder may have become writable).
  Outcome tryLock();
  Outcome outcome() const { return outcome_; }
  // Why the lock is unavailable, in the system's words ("Permission denied").
  const QString& problem() const { return problem_; }
  // The process holding the lock when the outcome is heldByAnother.
  qint64 ownerProcess() const { return ownerProcess_; }
  const QString& folder() const { return folder_; }

 private:
  bool tryOnce();  // true when the lock should be tried again at once

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  Outcome outcome_ = Outcome::unavailable;
  QString problem_ = QStringLiteral("not locked yet");
  qint64 ownerProcess_ = 0;
};

}  // namespace korvane
