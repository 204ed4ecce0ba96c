// Saving under faults, on a real file system that fills up: a full disk never
// replaces a good file with a short one and is reported; a state folder that
// can't be locked starts the engine, says why and is saved once it can be.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

#include <unistd.h>

#include "ModelFixture.h"
#include "model/AtomicWrite.h"
#include "model/InstanceLock.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReadOnlyFile.h"
#include "tests/support/SmallFileSystem.h"

namespace korvane::testing {
namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in a folder but the filler: a failed write leaves no temporary file.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^(?!\\.filler$)"));
}

PersistedState stateWithPreset(const std::string& name) {
  PersistedState state = defaultPersistedState();
  state.presets.front().name = name;
  return state;
}

TEST(AtomicWrite, OnAFullDiskEveryWriterFailsAndKeepsTheOldFile) {
  SmallFileSystem disk;
  KORVANE_SKIP_WITHOUT(disk);
  const QString path = disk.filePath("file");
  ASSERT_TRUE(writeAtomically(path, "the good file"));
  disk.fill();
  // Small enough to sit in the write buffer, and large enough to go straight to the disk.
  for (const qsizetype size : {qsizetype{10}, qsizetype{200'000}}) {
    QString error;
    EXPECT_FALSE(writeAtomically(path, QByteArray(size, 'y'), &error)) << size;
    EXPECT_EQ(error, "No space left on device") << size;
    EXPECT_EQ(bytesOf(path), "the good file") << size;
    EXPECT_EQ(filesIn(disk.path()), QStringList{"file"}) << size;
  }
  disk.makeRoom();
  EXPECT_TRUE(writeAtomically(path, "new"));
  EXPECT_EQ(bytesOf(path), "new");
}

TEST(AtomicWrite, MakeFolderSaysWhyItCant) {
  QTemporaryDir dir;
  QString error;
  EXPECT_TRUE(makeFolder(dir.filePath("a/b/c"), &error));
  EXPECT_TRUE(makeFolder(dir.filePath("a/b/c"), &error));  // already there
  ASSERT_TRUE(writeAtomically(dir.filePath("file"), "x"));
  EXPECT_FALSE(makeFolder(dir.filePath("file"), &error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_FALSE(makeFolder(dir.filePath("file/below"), &error));
  EXPECT_EQ(error, "Not a directory");
}

TEST(StateStore, ASaveOnAFullDiskThrowsAndKeepsThePreviousFile) {
  SmallFileSystem disk;
  KORVANE_SKIP_WITHOUT(disk);
  StateStore::save(stateWithPreset("Kept"), disk.path());
  const QByteArray good = bytesOf(StateStore::fileURL(disk.path()));
  disk.fill();
  EXPECT_THROW(StateStore::save(stateWithPreset("Lost"), disk.path()), StateStore::Error);
  EXPECT_EQ(bytesOf(StateStore::fileURL(disk.path())), good);
  EXPECT_EQ(filesIn(disk.path()), QStringList{"state.json"});
}

// A model whose state folder lies on a small file system.
struct SavingOnDisk : ModelFixture {
  SmallFileSystem disk;
  QString stateFolder() const { return disk.filePath("Korvane"); }
  QString stateFile() const { return StateStore::fileURL(stateFolder()); }
  AppModel& startOnDisk() {
    model = std::make_unique<AppModel>(sim, *preferences, stateFolder(), AppModel::Options{false, false, {}});
    return *model;
  }
};

TEST_F(SavingOnDisk, AFailedSaveKeepsTheFileIsReportedAndSucceedsOnceThereIsRoom) {
  KORVANE_SKIP_WITHOUT(disk);
  AppModel& m = startOnDisk();
  tickAfter(1.1);
  const QByteArray good = bytesOf(stateFile());
  ASSERT_FALSE(good.isEmpty());
  EXPECT_FALSE(m.saveProblem());

  disk.fill();
  m.setRoutingBypassed(true);
  int reported = 0;
  QObject::connect(&m, &AppModel::saveProblemChanged, [&] { ++reported; });
  tickAfter(1.1);
  EXPECT_EQ(bytesOf(stateFile()), good);  // not replaced by a short file
  ASSERT_TRUE(m.saveProblem());
  EXPECT_EQ(*m.saveProblem(), "No space left on device");
  EXPECT_NE(*m.lastSavedState(), m.makePersistedState());
  tickAfter(1.1);  // tried again, still failing: reported once
  EXPECT_EQ(reported, 1);

  disk.makeRoom();
  tickAfter(1.1);
  EXPECT_TRUE(StateStore::decodeState(bytesOf(stateFile())).routingBypassed);
  EXPECT_FALSE(m.saveProblem());
  EXPECT_EQ(filesIn(stateFolder()), (QStringList{"state.json", "state.lock"}));
}

TEST_F(SavingOnDisk, CSVAndPresetExportsOnAFullDiskFailAndKeepTheOldFile) {
  KORVANE_SKIP_WITHOUT(disk);
  QTemporaryDir elsewhere;
  AppModel& m = start();  // state on the ordinary disk; only the exports go to the full one
  const std::vector<std::function<bool(const QString&, QString*)>> writers = {
      [&](const QString& path, QString* error) { return m.writeCSV(path, error); },
      [&](const QString& path, QString* error) { return m.writePresets(path, error); },
  };
  ASSERT_TRUE(writeAtomically(disk.filePath("export"), "earlier export"));
  disk.fill();
  for (std::size_t i = 0; i < writers.size(); ++i) {
    QString error;
    EXPECT_FALSE(writers[i](disk.filePath("export"), &error)) << i;
    EXPECT_EQ(error, "No space left on device") << i;
    EXPECT_EQ(bytesOf(disk.filePath("export")), "earlier export") << i;
    EXPECT_TRUE(writers[i](QDir(elsewhere.path()).filePath("export"), &error)) << i;
  }
}

struct FolderFault {
  std::string name;
  std::function<bool(SavingOnDisk&)> break_;  // false when the fault can't be made here
  std::function<void(SavingOnDisk&)> mend;
  std::string problem;
};

TEST_F(SavingOnDisk, AFolderThatCantBeLockedStartsTheEngineSaysWhyAndIsSavedOnceWritable) {
  KORVANE_SKIP_WITHOUT(disk);
  const std::vector<FolderFault> faults = {
      {"read-only file system", [](SavingOnDisk& t) { return t.disk.setReadOnly(true); },
       [](SavingOnDisk& t) { t.disk.setReadOnly(false); }, "Read-only file system"},
      {"a file where the folder should be", [](SavingOnDisk& t) { return writeAtomically(t.stateFolder(), "x"); },
       [](SavingOnDisk& t) { QFile::remove(t.stateFolder()); }, "Not a directory"},
      {"full disk", [](SavingOnDisk& t) {
         t.disk.fill();
         return true;
       },
       [](SavingOnDisk& t) { t.disk.makeRoom(); }, "No space left on device"},
  };
  for (const auto& fault : faults) {
    ASSERT_TRUE(fault.break_(*this)) << fault.name;
    AppModel& m = startOnDisk();
    EXPECT_FALSE(m.anotherInstanceRunning()) << fault.name;
    EXPECT_NE(m.engine().refs().client, 0u) << fault.name;  // the engine runs
    ASSERT_TRUE(m.saveProblem()) << fault.name;
    EXPECT_EQ(*m.saveProblem(), fault.problem) << fault.name;
    tickAfter(1.1);
    EXPECT_FALSE(QFile::exists(stateFile())) << fault.name;
    ASSERT_TRUE(m.saveProblem()) << fault.name;

    fault.mend(*this);
    tickAfter(1.1);  // the next save check writes the file, and takes the lock now
    EXPECT_EQ(StateStore::decodeState(bytesOf(stateFile())), m.makePersistedState()) << fault.name;
    EXPECT_FALSE(m.saveProblem()) << fault.name;
    AppModel second(sim, *preferences, stateFolder(), AppModel::Options{false, false, {}});
    EXPECT_TRUE(second.anotherInstanceRunning()) << fault.name;
    model.reset();
    QDir(stateFolder()).removeRecursively();
  }
}

// A lock file as QLockFile writes it: process ID, program name, host name.
void writeLockFile(const QString& folder, qint64 pid, const QString& program) {
  const QByteArray text = QStringLiteral("%1\n%2\n%3\n").arg(pid).arg(program, QSysInfo::machineHostName()).toUtf8();
  QFile file(QDir(folder).filePath("state.lock"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(text), text.size());
}

TEST(InstanceLock, OnlyALockOfALiveProcessMeansAnotherInstance) {
  SmallFileSystem disk;
  KORVANE_SKIP_WITHOUT(disk);
  const QString folder = disk.filePath("Korvane");
  ASSERT_TRUE(makeFolder(folder));
  QProcess gone;
  gone.start("true", {});
  ASSERT_TRUE(gone.waitForStarted());
  const qint64 deadProcess = gone.processId();
  ASSERT_TRUE(gone.waitForFinished());

  // Left by a process that's gone, on a disk where it can't be removed: not another instance.
  writeLockFile(folder, deadProcess, "korvane");
  ASSERT_TRUE(disk.setReadOnly(true));
  InstanceLock stale(folder);
  EXPECT_EQ(stale.tryLock(), InstanceLock::Outcome::unavailable);
  EXPECT_EQ(stale.problem(), "Read-only file system");

  // The same file naming a process that runs (this one): another instance.
  ASSERT_TRUE(disk.setReadOnly(false));
  writeLockFile(folder, QCoreApplication::applicationPid(),
                QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  ASSERT_TRUE(disk.setReadOnly(true));
  InstanceLock live(folder);
  EXPECT_EQ(live.tryLock(), InstanceLock::Outcome::heldByAnother);
  EXPECT_EQ(live.ownerProcess(), QCoreApplication::applicationPid());

  // Writable again, the dead process's lock is simply taken over.
  ASSERT_TRUE(disk.setReadOnly(false));
  writeLockFile(folder, deadProcess, "korvane");
  EXPECT_EQ(stale.tryLock(), InstanceLock::Outcome::held);
}

// All this process has read so far, from any file (the kernel's count).
qint64 bytesReadSoFar() {
  QFile io("/proc/self/io");
  if (!io.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return 0;
}

// A lock file that names no process (empty after a power loss, random bytes, a huge
// file): once the locks that decide show that no other Korvane runs, it is a leftover and
// taken over at once, reading no more of it than a lock file holds. Without that word,
// or while a process holds the file (as one does while it creates it), it stays.
TEST(InstanceLock, ALockFileThatNamesNoProcessIsTakenOverWhenNoOtherKorvaneRuns) {
  QRandomGenerator random(42);
  QByteArray randomBytes(300, '\0');
  for (char& byte : randomBytes) byte = static_cast<char>(random.bounded(256));
  const std::pair<const char*, QByteArray> contents[] = {
      {"an empty file", QByteArray()}, {"300 random bytes", randomBytes}, {"50 MB", QByteArray(50 << 20, 'x')}};
  for (const auto& [what, bytes] : contents) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Korvane");
    ASSERT_TRUE(makeFolder(folder));
    const QString lockFile = QDir(folder).filePath("state.lock");
    ASSERT_TRUE(writeAtomically(lockFile, bytes));
    const qint64 readBefore = bytesReadSoFar();
    InstanceLock lock(folder);
    EXPECT_EQ(lock.tryLock(true), InstanceLock::Outcome::held) << what << ": " << lock.problem().toStdString();
    EXPECT_LT(bytesReadSoFar() - readBefore, 1 << 20) << what;
    qint64 owner = 0;
    QString host;
    QString program;
    EXPECT_TRUE(QLockFile(lockFile).getLockInfo(&owner, &host, &program)) << what;
    EXPECT_EQ(owner, QCoreApplication::applicationPid()) << what;
  }

  QTemporaryDir dir;
  const QString folder = dir.filePath("Korvane");
  ASSERT_TRUE(makeFolder(folder));
  const QString lockFile = QDir(folder).filePath("state.lock");
  ASSERT_TRUE(writeAtomically(lockFile, QByteArray()));
  InstanceLock undecided(folder);
  EXPECT_EQ(undecided.tryLock(), InstanceLock::Outcome::unavailable);
  EXPECT_EQ(bytesOf(lockFile), QByteArray());

  ASSERT_TRUE(QFile::remove(lockFile));
  InstanceLock holder(folder);
  ASSERT_EQ(holder.tryLock(), InstanceLock::Outcome::held);
  QFile emptied(lockFile);
  ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
  emptied.close();
  InstanceLock second(folder);
  EXPECT_NE(second.tryLock(true), InstanceLock::Outcome::held);
  EXPECT_TRUE(QFile::exists(lockFile));
}

// The lock that decides which start runs: one holder at a time (also within a process),
// free again as soon as its holder is gone, and never taken through a link.
TEST(RunningLock, OneHolderAtATimeFreeOnceItIsGoneNeverThroughALink) {
  QTemporaryDir dir;
  const QString path = dir.filePath("korvane.lock");
  {
    RunningLock first(path);
    RunningLock second(path);
    EXPECT_EQ(first.tryLock(), RunningLock::Outcome::held);
    EXPECT_EQ(second.tryLock(), RunningLock::Outcome::heldByAnother);
    EXPECT_EQ(second.ownerProcess(), QCoreApplication::applicationPid());
  }
  RunningLock next(path);  // the file is left behind, but not the lock
  EXPECT_EQ(next.tryLock(), RunningLock::Outcome::held);

  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("link.lock")));
  RunningLock linked(dir.filePath("link.lock"));
  EXPECT_EQ(linked.tryLock(), RunningLock::Outcome::unavailable);
  EXPECT_FALSE(linked.problem().isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
}

// The settings file on a disk with room for part of the file, but not for the whole of
// it: the write fails, the old file stays and the failure is reported.
TEST(PreferencesOnDisk, AFailedWriteKeepsTheFileIsReportedAndTheNextOneSavesTheCurrentValues) {
  SmallFileSystem disk;
  KORVANE_SKIP_WITHOUT(disk);
  const QString path = disk.filePath("Korvane.conf");
  Preferences preferences(path);
  preferences.setValue(Preferences::logCapacityKey, 1000);
  ASSERT_TRUE(preferences.sync());
  const QByteArray good = bytesOf(path);
  ASSERT_TRUE(good.contains("logCapacity=1000"));
  int reported = 0;
  QObject::connect(&preferences, &Preferences::problemChanged, [&] { ++reported; });

  // Room for a page or two of a file of three.
  for (const int freePages : {1, 2}) {
    disk.fillLeaving(freePages);
    preferences.setValue(Preferences::logCapacityKey, 2000 + freePages);
    preferences.setValue(Preferences::virtualSourceNameKey, QString(12000, 'n'));
    EXPECT_FALSE(preferences.sync()) << freePages;
    EXPECT_EQ(bytesOf(path), good) << freePages;
    ASSERT_TRUE(preferences.problem()) << freePages;
    EXPECT_EQ(*preferences.problem(), "No space left on device") << freePages;
    EXPECT_EQ(preferences.logCapacity(), 2000 + freePages) << freePages;  // still the value in use
    EXPECT_EQ(filesIn(disk.path()), QStringList{"Korvane.conf"}) << freePages;
    disk.makeRoom();
  }
  EXPECT_EQ(reported, 1);  // the same problem twice is reported once

  disk.fillLeaving(2);
  preferences.setValue(Preferences::middleCKey, "C3");
  EXPECT_FALSE(preferences.sync());
  disk.makeRoom();
  EXPECT_TRUE(preferences.sync());  // nothing changed since the failure: the pending values go now
  EXPECT_FALSE(preferences.problem());
  EXPECT_EQ(reported, 2);
  Preferences reopened(path);
  EXPECT_EQ(reopened.logCapacity(), 2002);
  EXPECT_EQ(reopened.value(Preferences::virtualSourceNameKey), QString(12000, 'n'));
  EXPECT_FALSE(reopened.middleCIsC4());
}

TEST(PreferencesOnDisk, AChangeIsWrittenSoonWithoutAnExplicitSync) {
  SmallFileSystem disk;
  KORVANE_SKIP_WITHOUT(disk);
  const QString path = disk.filePath("Korvane.conf");
  Preferences preferences(path);
  preferences.setValue(Preferences::logCapacityKey, 1000);
  QCoreApplication::processEvents();
  const QByteArray good = bytesOf(path);
  ASSERT_TRUE(good.contains("logCapacity=1000"));
  disk.fill();
  preferences.setValue(Preferences::logCapacityKey, 2000);
  QCoreApplication::processEvents();
  EXPECT_EQ(bytesOf(path), good);
  EXPECT_TRUE(preferences.problem());
  disk.makeRoom();
  preferences.setValue(Preferences::appearanceKey, "dark");
  QCoreApplication::processEvents();
  EXPECT_FALSE(preferences.problem());
  EXPECT_TRUE(bytesOf(path).contains("logCapacity=2000"));
}

TEST_F(SavingOnDisk, ASettingsFileThatCantBeWrittenIsTheModelsSaveProblemUntilItIsSaved) {
  KORVANE_SKIP_WITHOUT(disk);
  const QString settingsFile = disk.filePath("settings/Korvane.conf");
  ASSERT_TRUE(makeFolder(disk.filePath("settings")));
  preferences = std::make_unique<Preferences>(settingsFile);
  AppModel& m = start();  // the state file on the ordinary disk
  tickAfter(1.1);
  m.setLogCapacity(500);
  QCoreApplication::processEvents();
  EXPECT_FALSE(m.saveProblem());

  disk.fill();
  m.setLogCapacity(600);
  QCoreApplication::processEvents();
  ASSERT_TRUE(m.saveProblem());
  EXPECT_EQ(*m.saveProblem(), "No space left on device");
  EXPECT_EQ(m.saveProblemFolder(), disk.filePath("settings"));
  tickAfter(1.1);  // the state file saves fine, which doesn't hide the settings file's problem
  EXPECT_TRUE(m.saveProblem());

  disk.makeRoom();
  m.setLogCapacity(700);
  QCoreApplication::processEvents();
  EXPECT_FALSE(m.saveProblem());
  EXPECT_EQ(m.saveProblemFolder(), m.stateFolder());
  EXPECT_TRUE(bytesOf(settingsFile).contains("logCapacity=700"));
}

// The settings file is written in its own folder: a temporary folder that is full (a
// small tmpfs often is) or missing is no reason not to save.
TEST(PreferencesOnDisk, AFullOrMissingTemporaryFolderDoesntStopASave) {
  SmallFileSystem temp;
  QTemporaryDir dir;
  const QByteArray oldTemp = qgetenv("TMPDIR");
  const auto restoreTemp = qScopeGuard([&] {
    if (oldTemp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTemp);
  });
  ASSERT_TRUE(writeAtomically(dir.filePath("file"), "a file where the temporary folder should be"));
  const std::pair<const char*, QString> temporaryFolders[] = {{"a full temporary folder", temp.path()},
                                                              {"no temporary folder", dir.filePath("file")}};
  for (const auto& [what, folder] : temporaryFolders) {
    if (folder == temp.path()) {
      if (!temp.mounted()) continue;  // needs root to mount
      temp.fill();
    }
    qputenv("TMPDIR", folder.toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("%1/Korvane.conf").arg(what));
    ASSERT_TRUE(makeFolder(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(writeAtomically(path, "[General]\nlogCapacity=1000\nvirtualSourceName=" + QByteArray(6000, 'n') + "\n"));
    Preferences preferences(path);
    EXPECT_EQ(preferences.logCapacity(), 1000) << what;
    preferences.setValue(Preferences::logCapacityKey, 2000);
    EXPECT_TRUE(preferences.sync()) << what;
    EXPECT_FALSE(preferences.problem()) << what;
    EXPECT_EQ(bytesOf(path), "[General]\nlogCapacity=2000\nvirtualSourceName=" + QByteArray(6000, 'n') + "\n") << what;
    EXPECT_EQ(filesIn(QFileInfo(path).absolutePath()), QStringList{"Korvane.conf"}) << what;
  }
  if (!temp.mounted()) GTEST_SKIP() << "ran without a full temporary folder: can't mount one here (" << temp.problem() << ")";
}

// Beside `path`: what a user (or another program) put there under names a killed save's
// leftover could have, and two leftovers of Korvane's own saves. The names of what must
// stay, sorted.
QStringList placeBeside(const QString& path) {
  const QFileInfo file(path);
  const QDir folder = file.absoluteDir();
  QStringList kept;
  // A user's copies, as people name them, and the file's name and six letters as other
  // programs' saves (Qt's among them) name their temporary files.
  for (const char* suffix : {".backup", ".before", ".orig01", ".202412", ".Ab12Cd"}) {
    const QString name = file.fileName() + QLatin1String(suffix);
    EXPECT_TRUE(writeAtomically(folder.filePath(name), "a user's copy"));
    kept << name;
  }
  // Named as Korvane names its temporary files, but no file of a killed save: a link
  // (and the user's file it leads to), a folder, another user's file.
  EXPECT_TRUE(writeAtomically(folder.filePath("target"), "kept"));
  kept << "target";
  const QString link = QFileInfo(temporaryFileFor(path)).fileName();
  EXPECT_TRUE(QFile::link(folder.filePath("target"), folder.filePath(link)));
  const QString subfolder = QFileInfo(temporaryFileFor(path)).fileName();
  EXPECT_TRUE(folder.mkdir(subfolder));
  kept << link << subfolder;
  if (::geteuid() == 0) {
    const QString othersFile = temporaryFileFor(path);
    EXPECT_TRUE(writeAtomically(othersFile, "another user's"));
    EXPECT_EQ(::chown(QFile::encodeName(othersFile).constData(), 4242, 4242), 0);
    kept << QFileInfo(othersFile).fileName();
  }
  // As a save leaves its file when killed before renaming it.
  EXPECT_TRUE(writeAtomically(temporaryFileFor(path), "[General]\nlogCap"));
  EXPECT_TRUE(writeAtomically(temporaryFileFor(path), "{ \"presets\": ["));
  kept.sort();
  return kept;
}

QStringList everythingIn(const QDir& folder, const QString& pattern = QStringLiteral("*")) {
  QStringList names = folder.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

using Leftovers = ModelFixture;

TEST_F(Leftovers, TemporaryFilesOfAKilledSaveAreRemovedAtStartByTheFolderOwnerOnly) {
  ASSERT_TRUE(makeFolder(stateFolder()));
  const QDir folder(stateFolder());
  writeState(defaultPersistedState());
  ASSERT_TRUE(writeAtomically(folder.filePath("state.json.unreadable-20261216-120000"), "{ \"presets\": ["));
  QStringList kept = placeBeside(stateFile()) << "state.json" << "state.json.unreadable-20261216-120000";
  kept.sort();
  const QStringList before = everythingIn(folder, "state.json*");
  {
    InstanceLock running(stateFolder());  // another instance, perhaps in the middle of a save
    ASSERT_EQ(running.tryLock(), InstanceLock::Outcome::held);
    start();
    EXPECT_TRUE(model->anotherInstanceRunning());
    EXPECT_EQ(everythingIn(folder, "state.json*"), before);
    model.reset();
  }
  start();
  EXPECT_FALSE(model->anotherInstanceRunning());
  kept << "state.lock";
  kept.sort();
  EXPECT_EQ(everythingIn(folder).join(" | ").toStdString(), kept.join(" | ").toStdString());
  EXPECT_EQ(bytesOf(folder.filePath("state.json.backup")), "a user's copy");
  EXPECT_EQ(bytesOf(folder.filePath("target")), "kept");
}

// A save killed midway leaves its temporary file: the next start removes it, and
// nothing else, also where the settings folder is a link to another.
TEST(PreferencesOnDisk, TheNextStartRemovesALeftoverOfAKilledSaveAndNothingElse) {
  for (const bool linkedFolder : {false, true}) {
    QTemporaryDir dir;
    const QString folderPath = dir.filePath("Korvane");
    if (linkedFolder) {
      ASSERT_TRUE(makeFolder(dir.filePath("elsewhere")));
      ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), folderPath));
    } else {
      ASSERT_TRUE(makeFolder(folderPath));
    }
    const QDir folder(folderPath);
    const QString path = folder.filePath("Korvane.conf");
    ASSERT_TRUE(writeAtomically(path, "[General]\nlogCapacity=1000\n"));
    QStringList kept = placeBeside(path) << "Korvane.conf";
    kept.sort();

    const Preferences preferences(path);
    EXPECT_EQ(preferences.logCapacity(), 1000) << linkedFolder;
    EXPECT_EQ(everythingIn(folder).join(" | ").toStdString(), kept.join(" | ").toStdString()) << linkedFolder;
    for (const char* copy : {"Korvane.conf.backup", "Korvane.conf.before", "Korvane.conf.orig01", "Korvane.conf.202412"})
      EXPECT_EQ(bytesOf(folder.filePath(copy)), "a user's copy") << copy << linkedFolder;
    EXPECT_EQ(bytesOf(folder.filePath("target")), "kept") << linkedFolder;
  }
}

// Saves killed at any moment never leave a damaged file: it is always one whole save.
// What the killed saves leave behind goes at the next start, and a user's copy beside
// it stays.
TEST(PreferencesOnDisk, SavesKilledMidwayLeaveAWholeFileAndOnlyWhatTheNextStartRemoves) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Korvane.conf");
  const QString copy = dir.filePath("Korvane.conf.backup");
  ASSERT_TRUE(writeAtomically(copy, "a user's copy"));
  QStringList damaged;
  for (int kill = 0; kill < 200; ++kill) {
    QProcess saver;
    saver.start(QStringLiteral(KORVANE_SAVE_PROBE), {path});
    ASSERT_TRUE(saver.waitForReadyRead(10'000)) << kill;  // the first save is done
    QThread::usleep(QRandomGenerator::global()->bounded(3'000));
    saver.kill();
    ASSERT_TRUE(saver.waitForFinished(10'000)) << kill;
    const QByteArray bytes = bytesOf(path);
    if (bytes.size() != 300'000 || !bytes.startsWith("save ")) damaged << QString::number(kill);
  }
  EXPECT_TRUE(damaged.isEmpty()) << "damaged after kills " << damaged.join(", ").toStdString();

  const Preferences preferences(path);
  EXPECT_EQ(everythingIn(dir.path()), (QStringList{"Korvane.conf", "Korvane.conf.backup"}));
  EXPECT_EQ(bytesOf(copy), "a user's copy");
}

// Another Korvane saving in the same folder meanwhile (here: a thread) never loses its
// temporary file to a removal of leftovers: each save holds the folder's lock while its
// file exists, and a removal leaves alone a folder whose lock it can't have.
TEST(AtomicWrite, ARemovalOfLeftoversNeverTakesARunningSavesFile) {
  struct Case {
    const char* what;
    const char* file;
    std::function<int(const QString& path)> removeLeftovers;
  };
  const Case cases[] = {
      {"the settings file", "Korvane.conf", [](const QString& path) { return removeLeftovers(path); }},
      {"the state file", "state.json",
       [](const QString& path) { return StateStore::removeLeftoverTemporaryFiles(QFileInfo(path).absolutePath()); }},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file);
    std::atomic<bool> saving = true;
    QStringList failures;
    std::thread saver([&] {
      for (int save = 0; save < 40; ++save) {
        QString error;
        if (!writeAtomically(path, QByteArray(2'000'000, static_cast<char>('a' + save % 26)), &error)) {
          failures << QStringLiteral("save %1: %2").arg(save).arg(error);
        }
      }
      saving = false;
    });
    int removed = 0;
    int rounds = 0;
    while (saving) {
      removed += c.removeLeftovers(path);
      ++rounds;
    }
    saver.join();
    EXPECT_TRUE(failures.isEmpty()) << c.what << ": " << failures.join("; ").toStdString();
    EXPECT_EQ(removed, 0) << c.what;
    EXPECT_GT(rounds, 40) << c.what;
    EXPECT_EQ(bytesOf(path), QByteArray(2'000'000, 'a' + 39 % 26)) << c.what;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.file}) << c.what;
  }
}

// A file made read-only: the save problem says so in Korvane's words, and the advice is
// about the file, not its folder or disk; once writable it is saved again.
using ReadOnlyFiles = ModelFixture;

TEST_F(ReadOnlyFiles, AReadOnlyFileIsSaidInKorvanesWordsWithAdviceAboutTheFile) {
  AppModel& m = start();
  tickAfter(1.1);
  m.setLogCapacity(500);
  QCoreApplication::processEvents();
  ASSERT_FALSE(m.saveProblem());
  struct Case {
    const char* what;
    QString file;
    std::function<void()> change;
    std::function<bool()> saved;
  };
  int logCapacity = 500;
  const Case cases[] = {
      {"the settings file", dir.filePath("prefs.ini"),
       [&] {
         m.setLogCapacity(++logCapacity);
         QCoreApplication::processEvents();
       },
       [&] { return bytesOf(dir.filePath("prefs.ini")).contains("logCapacity=" + QByteArray::number(logCapacity)); }},
      {"the state file", stateFile(),
       [&] {
         m.setRoutingBypassed(true);
         tickAfter(1.1);
       },
       [&] { return fileState().routingBypassed; }},
  };
  for (const Case& c : cases) {
    ReadOnlyFile readOnly(c.file);
    ASSERT_TRUE(readOnly.made()) << c.what;
    c.change();
    ASSERT_TRUE(m.saveProblem()) << c.what;
    EXPECT_EQ(*m.saveProblem(), "\u201C" + QFileInfo(c.file).fileName().toStdString() + "\u201D is read-only") << c.what;
    EXPECT_EQ(m.saveProblemFolder(), QFileInfo(c.file).absolutePath()) << c.what;
    EXPECT_TRUE(m.saveProblemAdvice().contains("Make \u201C" + c.file + "\u201D writable again")) << c.what;
    EXPECT_FALSE(c.saved()) << c.what;
    readOnly.restore();
    c.change();
    EXPECT_FALSE(m.saveProblem()) << c.what;
    EXPECT_TRUE(c.saved()) << c.what;
  }
}

// A lock file a crash left under another computer's name (or a Korvane there sharing the
// folder): this Korvane runs as usual, names the file and says what to do, and writes
// nothing in the folder until the file is gone.
using LockElsewhere = ModelFixture;

TEST_F(LockElsewhere, ALockFileNamingAnotherComputerHoldsBackOnlyTheStateFilesSaves) {
  ASSERT_TRUE(makeFolder(stateFolder()));
  const QString lockFile = QDir(stateFolder()).filePath("state.lock");
  ASSERT_TRUE(writeAtomically(lockFile, "99999\nkorvane\notherhost\n"));
  AppModel& m = start();
  EXPECT_FALSE(m.anotherInstanceRunning());
  EXPECT_NE(m.engine().refs().client, 0u);  // the engine runs
  ASSERT_TRUE(m.saveProblem());
  EXPECT_EQ(*m.saveProblem(), ("its lock file \u201C" + lockFile +
                               "\u201D says Korvane runs on the computer \u201Cotherhost\u201D (process 99999)")
                                  .toStdString());
  EXPECT_EQ(m.saveProblemFolder(), stateFolder());
  EXPECT_TRUE(m.saveProblemAdvice().contains("If none runs there")) << m.saveProblemAdvice().toStdString();
  EXPECT_TRUE(m.saveProblemAdvice().contains("delete the file")) << m.saveProblemAdvice().toStdString();
  m.setRoutingBypassed(true);
  tickAfter(1.1);
  EXPECT_FALSE(QFile::exists(stateFile()));
  EXPECT_EQ(bytesOf(lockFile), "99999\nkorvane\notherhost\n");

  ASSERT_TRUE(QFile::remove(lockFile));
  tickAfter(1.1);
  EXPECT_FALSE(m.saveProblem());
  EXPECT_TRUE(fileState().routingBypassed);
}

// A state file that can't be read under such a lock file: nothing in the folder is
// touched while the file is there, and once it is gone the unreadable file is set aside
// before the first save writes a new one.
TEST_F(LockElsewhere, AnUnreadableStateFileIsSetAsideBeforeTheFirstSaveOnceTheLockIsGone) {
  const QByteArray unreadable = "{ \"presets\": [ a user's hand edit";
  writeFile(unreadable);
  const QString lockFile = QDir(stateFolder()).filePath("state.lock");
  ASSERT_TRUE(writeAtomically(lockFile, "99999\nkorvane\notherhost\n"));
  AppModel& m = start();
  m.setRoutingBypassed(true);
  tickAfter(1.1);
  EXPECT_EQ(fileBytes(), unreadable);
  EXPECT_EQ(everythingIn(stateFolder()), (QStringList{"state.json", "state.lock"}));

  ASSERT_TRUE(QFile::remove(lockFile));
  tickAfter(1.1);
  EXPECT_FALSE(m.saveProblem());
  EXPECT_TRUE(fileState().routingBypassed);
  const QStringList setAside = QDir(stateFolder()).entryList({"state.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(setAside.size(), 1) << everythingIn(stateFolder()).join(" | ").toStdString();
  EXPECT_EQ(bytesOf(QDir(stateFolder()).filePath(setAside.front())), unreadable);
}

}  // namespace
}  // namespace korvane::testing
