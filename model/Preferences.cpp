#include "model/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "model/AtomicWrite.h"
#include "model/PortNames.h"

namespace korvane {

namespace {

// Why writeIni last failed, for sync() on the same thread.
thread_local QString lastWriteProblem;

// Files whose text couldn't be read: writing one would drop the settings it holds.
QMutex unreadMutex;
QSet<QString> unreadFiles;

QString fileNameOf(const QIODevice& device) {
  const auto* file = qobject_cast<const QFileDevice*>(&device);
  return file ? file->fileName() : QString();
}

bool noteRead(const QIODevice& device, bool read) {
  const QMutexLocker lock(&unreadMutex);
  if (read) unreadFiles.remove(fileNameOf(device));
  else unreadFiles.insert(fileNameOf(device));
  return read;
}

// A key QSettings can look up again: value() and setValue() take "a//b", "/a" or "" to
// mean another key (or none), so a file's line under such a name can't be read.
bool addressable(const QString& key) {
  return !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(QStringLiteral("//"));
}

// Parsed INI text and whether every line of it was a setting.
struct Parsed {
  QSettings::SettingsMap map;
  bool whole = true;
};

// The INI text itself is Qt's: IniFormat parses it from a file in memory, so reading
// needs no folder at all.
std::optional<Parsed> parseIni(const QByteArray& text) {
  const int fd = ::memfd_create("korvane-settings", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  qsizetype written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.constData() + written, static_cast<std::size_t>(text.size() - written));
    if (n <= 0) break;
    written += n;
  }
  // QSettings keeps what it read by file name, size and time: a time of its own makes it
  // read this text even where an earlier one had the same descriptor and size.
  static std::atomic<qint64> stamp{0};
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(++stamp), 0}};
  std::optional<Parsed> parsed;
  const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
  if (written == text.size() && ::futimens(fd, times) == 0 && QFileInfo(path).size() == text.size()) {
    const QSettings ini(path, QSettings::IniFormat);
    parsed.emplace();
    for (const QString& key : ini.allKeys()) {
      if (addressable(key) && ini.contains(key)) parsed->map.insert(key, ini.value(key));
      else parsed->whole = false;
    }
    if (ini.status() == QSettings::FormatError) parsed->whole = false;
    else if (ini.status() != QSettings::NoError) parsed.reset();
  }
  ::close(fd);
  return parsed;
}

// Whatever the file holds, what can be read is; the rest isn't written back.
bool readIni(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray text = device.readAll();
  const auto* file = qobject_cast<const QFileDevice*>(&device);
  const auto parsed = file && file->error() != QFileDevice::NoError ? std::nullopt : parseIni(text);
  if (!parsed) return noteRead(device, false);
  map = parsed->map;
  if (!parsed->whole)
    qWarning("Korvane: %s holds lines that aren't settings; they are left out when it is saved",
             qUtf8Printable(fileNameOf(device)));
  return noteRead(device, true);
}

// Why a scratch text of at least `needed` bytes couldn't be written whole in the
// folder. Qt's own lock file is gone by now, so "full" means less room than the text
// and a lock file need.
QString temporaryFolderProblem(const QString& folder, qint64 needed) {
  struct statvfs space {};
  if (::statvfs(QFile::encodeName(folder).constData(), &space) == 0) {
    const auto room = static_cast<qint64>(space.f_bavail) * static_cast<qint64>(space.f_frsize);
    if (space.f_favail == 0 || room < needed + 2 * static_cast<qint64>(space.f_frsize))
      return QCoreApplication::translate("korvane::Preferences", "the temporary folder is full");
  }
  const QString problem = writeProblem(folder);
  if (problem == QString::fromLocal8Bit(std::strerror(ENOSPC)))
    return QCoreApplication::translate("korvane::Preferences", "the temporary folder is full");
  if (!problem.isEmpty())
    return QCoreApplication::translate("korvane::Preferences", "the temporary folder \u201C%1\u201D can't be written (%2)")
        .arg(QDir::tempPath(), problem);
  return QCoreApplication::translate("korvane::Preferences", "the temporary folder \u201C%1\u201D couldn't be written")
      .arg(QDir::tempPath());
}

// The INI text of the map is at least this long: every key and value, an "=" and a line break.
qint64 leastTextSize(const QSettings::SettingsMap& map) {
  qint64 size = 0;
  for (auto it = map.begin(); it != map.end(); ++it) size += it.key().size() + it.value().toString().size() + 2;
  return size;
}

// Qt's own INI text for the map, written by a scratch QSettings in the temporary folder;
// empty (with the reason in lastWriteProblem) when it couldn't be had whole.
std::optional<QByteArray> iniText(const QSettings::SettingsMap& map) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    lastWriteProblem = temporaryFolderProblem(QDir::tempPath(), 0);
    return std::nullopt;
  }
  const QString path = scratch.filePath(QStringLiteral("write.ini"));
  bool written = false;
  {
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = map.begin(); it != map.end(); ++it) ini.setValue(it.key(), it.value());
    ini.sync();
    written = ini.status() == QSettings::NoError;
  }
  QFile file(path);
  QByteArray text;
  if (written && file.open(QIODevice::ReadOnly)) text = file.readAll();
  // Qt doesn't check the flush of its last buffer, so a full folder leaves a cut text
  // without an error: one that misses keys or ends inside a line (values never hold a
  // raw line break).
  const auto check = written && file.error() == QFileDevice::NoError ? parseIni(text) : std::nullopt;
  if (!check || check->map.keys() != map.keys() || (!text.isEmpty() && !text.endsWith('\n'))) {
    lastWriteProblem = temporaryFolderProblem(scratch.path(), leastTextSize(map));
    return std::nullopt;
  }
  return text;
}

// QSettings commits whatever this returns true for, and a small write only fills the
// file's buffer: a full disk shows only in the flush, so every byte is checked here.
bool writeIni(QIODevice& device, const QSettings::SettingsMap& map) {
  {
    const QMutexLocker lock(&unreadMutex);
    // QSaveFile names the file it replaces.
    if (unreadFiles.contains(fileNameOf(device))) {
      lastWriteProblem = QCoreApplication::translate("korvane::Preferences", "the file couldn't be read");
      return false;
    }
  }
  const auto text = iniText(map);
  if (!text) return false;
  auto* file = qobject_cast<QFileDevice*>(&device);
  // The system's words: a failed buffer flush leaves Qt's own error text "Unknown error".
  const auto failed = [&device] {
    lastWriteProblem = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : device.errorString();
    return false;
  };
  errno = 0;
  if (device.write(*text) != text->size()) return failed();
  if (!file) return true;
  if (!file->flush() || file->error() != QFileDevice::NoError) return failed();
  // Some file systems report a lack of space only when the data reaches the disk.
  if (::fdatasync(file->handle()) != 0 && errno != EINVAL && errno != EROFS) {
    lastWriteProblem = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

QSettings::Format Preferences::fileFormat() {
  static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("conf"), readIni, writeIni);
  return format;
}

Preferences::Preferences(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(fileFormat(), QSettings::UserScope, QStringLiteral("Korvane"),
                                            QStringLiteral("Korvane"))),
      reopen_([] {
        return std::make_unique<QSettings>(fileFormat(), QSettings::UserScope, QStringLiteral("Korvane"),
                                           QStringLiteral("Korvane"));
      }) {
  setUpRetry();
}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      reopen_([path = settings_->fileName(), format = settings_->format()] {
        return std::make_unique<QSettings>(path, format);
      }) {
  setUpRetry();
}

void Preferences::setUpRetry() {
  retry_.setSingleShot(true);
  retry_.setInterval(retryIntervalMs);
  connect(&retry_, &QTimer::timeout, this, [this] { sync(); });
}

Preferences::~Preferences() = default;

QVariant Preferences::value(const QString& key) const { return settings_->value(key); }

bool Preferences::contains(const QString& key) const { return settings_->contains(key); }

void Preferences::setValue(const QString& key, const QVariant& value) {
  settings_->setValue(key, value);
  scheduleSync();
  emit changed(key);
}

void Preferences::remove(const QString& key) {
  settings_->remove(key);
  scheduleSync();
  emit changed(key);
}

void Preferences::scheduleSync() {
  if (syncScheduled_) return;
  syncScheduled_ = true;
  QTimer::singleShot(0, this, [this] { sync(); });
}

bool Preferences::sync() {
  syncScheduled_ = false;
  lastWriteProblem.clear();
  // A QSettings keeps reporting a failed write forever; a new one on the same file shares
  // its pending changes (Qt keeps them per file) and reports only its own writes.
  if (problem_) settings_ = reopen_();
  settings_->sync();
  const bool saved = settings_->status() == QSettings::NoError;
  std::optional<QString> problem;
  if (!saved) problem = lastWriteProblem.isEmpty() ? tr("the file can't be written") : lastWriteProblem;
  if (saved) retry_.stop();
  else retry_.start();
  if (problem != problem_) {
    problem_ = std::move(problem);
    emit problemChanged();
  }
  return saved;
}

int Preferences::logCapacity() const {
  const QVariant stored = settings_->value(logCapacityKey);
  if (!stored.isValid() || stored.typeId() == QMetaType::Bool) return defaultLogCapacity;
  bool ok = false;
  const qlonglong number = stored.toLongLong(&ok);
  if (!ok || number <= 0) return defaultLogCapacity;
  return static_cast<int>(std::min<qlonglong>(number, maxLogCapacity));
}

static std::string storedText(const QSettings& settings, const QString& key, const QString& fallback) {
  const QVariant stored = settings.value(key);
  if (stored.typeId() == QMetaType::QString) return stored.toString().toStdString();
  if (stored.typeId() == QMetaType::QByteArray) return stored.toByteArray().toStdString();
  return fallback.toStdString();
}

std::string Preferences::virtualSourceName() const {
  return keptPortName(storedText(*settings_, virtualSourceNameKey, defaultVirtualSourceName));
}

std::string Preferences::virtualDestinationName() const {
  return keptPortName(storedText(*settings_, virtualDestinationNameKey, defaultVirtualDestinationName));
}

bool Preferences::middleCIsC4() const {
  const QVariant stored = settings_->value(middleCKey);
  return !(stored.typeId() == QMetaType::QString && stored.toString() == QStringLiteral("C3"));
}

bool Preferences::showMenuBarExtra() const {
  const QVariant stored = settings_->value(showMenuBarExtraKey);
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  if (stored.typeId() == QMetaType::QString) {
    const QString text = stored.toString();
    if (text == QStringLiteral("true")) return true;
    if (text == QStringLiteral("false")) return false;
  }
  return true;
}

}  // namespace korvane
