// One Korvane per user: the hand-over of a second start, and starts racing as real
// processes in each state a crash, a broken disk or another user leaves behind.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/AtomicWrite.h"
#include "model/InstanceLock.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SmallFileSystem.h"

namespace korvane::testing {
namespace {

// A user lock of the test's own, so that no other test (nor a Korvane running here) shares it.
QByteArray testLockName() {
  return QByteArrayLiteral("korvane-test-") + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// A user ID that isn't this process's, for what another user leaves behind.
constexpr uid_t anotherUser = 4242;

// A second start on a thread of this process (a live process, as another start would
// find it) while `running` runs: how it ended, and whether `running` was asked for its
// window. With `hung`, this thread doesn't turn the event loop meanwhile, as a running
// Korvane that hangs.
struct SecondStart {
  SingleInstance::Start outcome = SingleInstance::Start::running;
  bool listens = true;
  qint64 runningProcess = 0;
  bool windowAsked = false;
};
SecondStart startASecond(SingleInstance& running, const QString& stateFolder, bool hung = false) {
  QSignalSpy activated(&running, &SingleInstance::activationRequested);
  SecondStart second;
  std::thread starting([&] {
    InstanceLock lock(stateFolder);
    SingleInstance instance(running.serverName(), running.lockName());
    second.outcome = instance.start(lock, hung ? 1000 : 3000);
    second.listens = instance.isListening();
    second.runningProcess = instance.runningProcess();
  });
  if (hung) starting.join();
  second.windowAsked = spinUntil([&] { return activated.count() == 1; }, 4000);
  if (!hung) starting.join();
  return second;
}

TEST(SingleInstance, ASecondStartHandsOverAndTheFirstShowsItsWindow) {
  QTemporaryDir dir;
  InstanceLock firstLock(dir.filePath("state"));
  SingleInstance running(dir.filePath("socket"), testLockName());
  ASSERT_EQ(running.start(firstLock), SingleInstance::Start::running);
  ASSERT_TRUE(running.isListening());
  const SecondStart second = startASecond(running, dir.filePath("state"));
  EXPECT_TRUE(second.windowAsked);
  EXPECT_EQ(second.outcome, SingleInstance::Start::handedOver);
  EXPECT_EQ(second.runningProcess, QCoreApplication::applicationPid());
}

// A running Korvane that hangs (or is stopped, or blocked in its start) takes the
// request but never shows its window: the second start says so, never ends silently.
TEST(SingleInstance, ARunningOneThatDoesntAnswerIsReportedNotTakenAsHandedOver) {
  QTemporaryDir dir;
  InstanceLock firstLock(dir.filePath("state"));
  SingleInstance running(dir.filePath("socket"), testLockName());
  ASSERT_EQ(running.start(firstLock), SingleInstance::Start::running);
  const SecondStart second = startASecond(running, dir.filePath("state"), true);
  EXPECT_EQ(second.outcome, SingleInstance::Start::unanswered);
  EXPECT_EQ(second.runningProcess, QCoreApplication::applicationPid());
  EXPECT_FALSE(second.listens);
}

TEST(SingleInstance, WithAnUnwritableDataFolderTheRunningOneStillAnswers) {
  QTemporaryDir dir;
  ASSERT_TRUE(writeAtomically(dir.filePath("state"), "a file where the folder should be"));
  InstanceLock firstLock(dir.filePath("state"));
  SingleInstance running(dir.filePath("socket"), testLockName());
  ASSERT_EQ(running.start(firstLock), SingleInstance::Start::running);
  EXPECT_EQ(firstLock.outcome(), InstanceLock::Outcome::unavailable);
  ASSERT_TRUE(running.isListening());
  const SecondStart second = startASecond(running, dir.filePath("state"));
  EXPECT_TRUE(second.windowAsked);
  EXPECT_EQ(second.outcome, SingleInstance::Start::handedOver);
  EXPECT_FALSE(second.listens);
  EXPECT_TRUE(running.isListening());
}

TEST(SingleInstance, TheSocketLivesInTheRuntimeFolderWhereThereIsOne) {
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
  EXPECT_EQ(SingleInstance::defaultServerName(), "/run/user/4242/korvane");
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::defaultServerName(), QStringLiteral("korvane-%1").arg(::getuid()));
  if (!saved.isNull()) qputenv("XDG_RUNTIME_DIR", saved);
  EXPECT_EQ(SingleInstance::defaultLockName(), QByteArrayLiteral("korvane-") + QByteArray::number(::geteuid()));
}

// A socket file nobody listens on, as a crashed instance leaves it.
void leaveStaleSocket(const QString& path) {
  QFile::remove(path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// Another user's process that took the user lock's name: it listens, and never answers.
class Squatter {
 public:
  explicit Squatter(const QByteArray& name) {
    int ready[2];
    if (name.isEmpty() || ::geteuid() != 0 || ::pipe(ready) != 0) return;
    process_ = ::fork();
    if (process_ == 0) {  // only calls that are safe after fork()
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = ::setresgid(anotherUser, anotherUser, anotherUser) == 0 &&
                         ::setresuid(anotherUser, anotherUser, anotherUser) == 0 &&
                         ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0;
      [[maybe_unused]] const ssize_t written = ::write(ready[1], bound ? "y" : "n", 1);
      while (bound) ::pause();
      ::_exit(1);
    }
    char answer = 'n';
    ::close(ready[1]);
    listening_ = process_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~Squatter() {
    if (process_ <= 0) return;
    ::kill(process_, SIGKILL);
    ::waitpid(process_, nullptr, 0);
  }
  Squatter(const Squatter&) = delete;
  Squatter& operator=(const Squatter&) = delete;
  bool listening() const { return listening_; }

 private:
  pid_t process_ = -1;
  bool listening_ = false;
};

// A probe (instance_probe) started and waiting at the starting line.
struct Probe {
  QProcess process;
  QString output;

  void start(const QStringList& arguments, const QProcessEnvironment& environment) {
    process.setProcessEnvironment(environment);
    process.start(KORVANE_INSTANCE_PROBE, arguments);
    ASSERT_EQ(readLine().toStdString(), "ready");
  }
  QString readLine() {
    while (!process.canReadLine())
      if (!process.waitForReadyRead(15000)) return {};
    return QString::fromLatin1(process.readLine()).trimmed();
  }
  // The last line it wrote when it ended.
  QString outcome() {
    if (!process.waitForFinished(15000)) return QStringLiteral("still running");
    const QStringList lines = QString::fromLatin1(process.readAllStandardOutput()).trimmed().split(u'\n');
    return lines.last();
  }
};

// Two starts racing, as real processes, in each state a crash, a broken disk or another
// user leaves behind: exactly one runs and the other hands over to it, whichever of the
// places for locks can't be used.
TEST(SingleInstance, TwoStartsAtTheSameMomentLeaveOneRunning) {
  enum class Runtime {
    usable,
    readOnly,          // $XDG_RUNTIME_DIR on a read-only file system
    unsetForeignLink,  // no $XDG_RUNTIME_DIR, another user's link where the lock goes in the temporary folder
  };
  struct Case {
    const char* what;
    bool staleSocket = false;
    bool unusableDataFolder = false;
    Runtime runtime = Runtime::usable;
    bool squattedUserLock = false;
  };
  const Case cases[] = {
      {"a stale socket", true, false},
      {"an unusable data folder", false, true},
      {"a stale socket and an unusable data folder", true, true},
      {"a read-only runtime folder and an unusable data folder", false, true, Runtime::readOnly},
      {"no runtime folder, another user's link at the lock and an unusable data folder", false, true,
       Runtime::unsetForeignLink},
      {"the user lock's name taken by another user, and a stale socket", true, false, Runtime::usable, true},
  };
  QStringList skipped;
  for (const Case& c : cases) {
    QTemporaryDir dir;
    std::optional<SmallFileSystem> runtimeDisk;
    const QString folder = dir.filePath("state");
    if (c.unusableDataFolder) {
      ASSERT_TRUE(writeAtomically(folder, "a file where the folder should be"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString name = dir.filePath("socket");
    if (c.runtime == Runtime::readOnly) {
      runtimeDisk.emplace();
      if (!runtimeDisk->mounted() || !runtimeDisk->setReadOnly(true)) {
        skipped << c.what;
        continue;
      }
      name = runtimeDisk->filePath("korvane");
    } else if (c.runtime == Runtime::unsetForeignLink) {
      // A temporary folder as the system's: everyone's, with the sticky bit.
      const QString temporary = dir.filePath("tmp");
      ASSERT_TRUE(makeFolder(temporary));
      ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 01777), 0);
      environment.insert("TMPDIR", temporary);
      name = QStringLiteral("korvane-%1").arg(::getuid());
      const QByteArray link = QFile::encodeName(QDir(temporary).filePath(name + ".lock"));
      ASSERT_EQ(::symlink("/nowhere", link.constData()), 0);
      if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(link.constData(), anotherUser, anotherUser), 0);
      }
    }
    const QByteArray lockName = testLockName();
    const Squatter squatter(c.squattedUserLock ? lockName : QByteArray());
    if (c.squattedUserLock && !squatter.listening()) {
      skipped << c.what;
      continue;
    }
    for (int round = 0; round < 12; ++round) {
      if (c.staleSocket) leaveStaleSocket(name);
      const QString go = dir.filePath(QStringLiteral("go-%1").arg(round));
      Probe first;
      Probe second;
      for (Probe* probe : {&first, &second})
        probe->start({folder, name, QString::fromLatin1(lockName), "5000", go}, environment);
      ASSERT_TRUE(writeAtomically(go, "go"));
      QStringList outcomes = {first.outcome(), second.outcome()};
      outcomes.sort();
      EXPECT_EQ(outcomes.join(" | ").toStdString(), "handed-over | running 1") << c.what << ", round " << round;
    }
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << "needs root: " << skipped.join("; ").toStdString();
}

// A running Korvane stopped (SIGSTOP) after it took its locks: a second start waits for
// its answer, then says which process doesn't answer.
TEST(SingleInstance, AStoppedRunningOneIsReportedByItsProcess) {
  QTemporaryDir dir;
  const QString go = dir.filePath("go");
  const QStringList arguments = {dir.filePath("state"), dir.filePath("socket"), QString::fromLatin1(testLockName()),
                                 "20000", go};
  Probe running;
  running.start(arguments, QProcessEnvironment::systemEnvironment());
  ASSERT_TRUE(writeAtomically(go, "go"));
  ASSERT_EQ(running.readLine().toStdString(), "listening");
  ASSERT_EQ(::kill(static_cast<pid_t>(running.process.processId()), SIGSTOP), 0);
  Probe second;
  second.start(arguments, QProcessEnvironment::systemEnvironment());
  EXPECT_EQ(second.outcome().toStdString(), QStringLiteral("unanswered %1").arg(running.process.processId()).toStdString());
  ::kill(static_cast<pid_t>(running.process.processId()), SIGCONT);
  EXPECT_EQ(running.outcome().toStdString(), "running 1");  // it takes the request once it goes on
}

// Without the user lock (none in this namespace) and the running lock, the data
// folder's lock still decides.
TEST(SingleInstance, WithoutTheOtherLocksTheDataFoldersLockDecides) {
  QTemporaryDir dir;
  const QString name = dir.filePath("socket");
  ASSERT_TRUE(makeFolder(SingleInstance::lockPathFor(name)));  // a folder where the lock file goes
  InstanceLock firstLock(dir.filePath("state"));
  SingleInstance running(name, QByteArray());
  ASSERT_EQ(running.start(firstLock), SingleInstance::Start::running);
  EXPECT_EQ(firstLock.outcome(), InstanceLock::Outcome::held);
  const SecondStart second = startASecond(running, dir.filePath("state"));
  EXPECT_TRUE(second.windowAsked);
  EXPECT_EQ(second.outcome, SingleInstance::Start::handedOver);
  EXPECT_EQ(second.runningProcess, QCoreApplication::applicationPid());
}

// The locks that decide which start runs where they can be had.
struct DecidingLock {
  const char* what;
  bool userLock;  // else the running lock
};
constexpr DecidingLock decidingLocks[] = {{"the user lock decides", true}, {"the running lock decides", false}};

// The folder "state" in `dir`, with a lock file that holds `contents`.
QString stateFolderWithLockFile(const QTemporaryDir& dir, const QByteArray& contents) {
  const QString folder = dir.filePath("state");
  EXPECT_TRUE(makeFolder(folder));
  EXPECT_TRUE(writeAtomically(QDir(folder).filePath("state.lock"), contents));
  return folder;
}

// A data folder's lock file naming another computer (left by a crash before this
// computer's name changed): where the user lock or the running lock decides, it decides
// nothing. The start runs, a second start hands over to it, and the file stays for the
// model to heed and report.
TEST(SingleInstance, ALockFileFromAnotherComputerDoesntBlockTheStart) {
  for (const DecidingLock& c : decidingLocks) {
    QTemporaryDir dir;
    const QString folder = stateFolderWithLockFile(dir, "99999\nkorvane\notherhost\n");
    const QString lockFile = QDir(folder).filePath("state.lock");
    const QString go = dir.filePath("go");
    const QStringList arguments = {folder, dir.filePath("socket"),
                                   c.userLock ? QString::fromLatin1(testLockName()) : QString(), "20000", go};
    Probe running;
    running.start(arguments, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(writeAtomically(go, "go"));
    EXPECT_EQ(running.readLine().toStdString(), "listening") << c.what;
    Probe second;
    second.start(arguments, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(second.outcome().toStdString(), "handed-over") << c.what;
    EXPECT_EQ(running.outcome().toStdString(), "running 1") << c.what;
    QFile file(lockFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "99999\nkorvane\notherhost\n") << c.what;
  }
}

// An empty lock file (a power loss leaves one so) where the user lock or the running
// lock has shown that no Korvane runs: Korvane's own leftover, taken over by this start.
TEST(SingleInstance, AnEmptyLockFileIsTakenOverByTheStartThatRuns) {
  for (const DecidingLock& c : decidingLocks) {
    QTemporaryDir dir;
    InstanceLock lock(stateFolderWithLockFile(dir, QByteArray()));
    SingleInstance running(dir.filePath("socket"), c.userLock ? testLockName() : QByteArray());
    ASSERT_EQ(running.start(lock), SingleInstance::Start::running) << c.what;
    EXPECT_EQ(lock.outcome(), InstanceLock::Outcome::held) << c.what << ": " << lock.problem().toStdString();
  }
}

TEST(SingleInstance, TheLockLivesBesideTheSocket) {
  EXPECT_EQ(SingleInstance::lockPathFor("/run/user/4242/korvane"), "/run/user/4242/korvane.lock");
  EXPECT_EQ(SingleInstance::lockPathFor("korvane-4242"), QDir(QDir::tempPath()).filePath("korvane-4242.lock"));
}

}  // namespace
}  // namespace korvane::testing
