#include "model/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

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

// The INI text itself is Qt's: a scratch QSettings in a private temporary folder reads
// and writes it, so the file stays exactly what IniFormat reads and writes.
std::optional<QSettings::SettingsMap> parseIni(const QByteArray& text, const QTemporaryDir& scratch,
                                               const QString& name) {
  const QString path = scratch.filePath(name);
  {
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size() || !copy.flush() ||
        copy.error() != QFileDevice::NoError)
      return std::nullopt;
  }
  QSettings ini(path, QSettings::IniFormat);
  QSettings::SettingsMap map;
  for (const QString& key : ini.allKeys()) map.insert(key, ini.value(key));
  if (ini.status() != QSettings::NoError) return std::nullopt;
  return map;
}

bool readIni(QIODevice& device, QSettings::SettingsMap& map) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) return noteRead(device, false);
  const auto parsed = parseIni(device.readAll(), scratch, QStringLiteral("read.ini"));
  if (parsed) map = *parsed;
  return noteRead(device, parsed.has_value());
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
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    lastWriteProblem = scratch.errorString();
    return false;
  }
  const QString path = scratch.filePath(QStringLiteral("write.ini"));
  {
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = map.begin(); it != map.end(); ++it) ini.setValue(it.key(), it.value());
    ini.sync();
    if (ini.status() != QSettings::NoError) return false;
  }
  QFile text(path);
  if (!text.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = text.readAll();
  // The scratch write has the same blind spot on a full disk: a cut text misses keys
  // or ends inside a line (values never hold a raw line break).
  const auto check = parseIni(bytes, scratch, QStringLiteral("check.ini"));
  if (!check || check->keys() != map.keys() || (!bytes.isEmpty() && !bytes.endsWith('\n'))) {
    lastWriteProblem = QCoreApplication::translate("korvane::Preferences", "the temporary folder is full");
    return false;
  }
  auto* file = qobject_cast<QFileDevice*>(&device);
  // The system's words: a failed buffer flush leaves Qt's own error text "Unknown error".
  const auto failed = [&device] {
    lastWriteProblem = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : device.errorString();
    return false;
  };
  errno = 0;
  if (device.write(bytes) != bytes.size()) return failed();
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
      }) {}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      reopen_([path = settings_->fileName(), format = settings_->format()] {
        return std::make_unique<QSettings>(path, format);
      }) {}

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
  if (!ok || number <= 0 || number > std::numeric_limits<int>::max()) return defaultLogCapacity;
  return static_cast<int>(number);
}

static std::string storedText(const QSettings& settings, const QString& key, const QString& fallback) {
  const QVariant stored = settings.value(key);
  if (stored.typeId() == QMetaType::QString) return stored.toString().toStdString();
  if (stored.typeId() == QMetaType::QByteArray) return stored.toByteArray().toStdString();
  return fallback.toStdString();
}

std::string Preferences::virtualSourceName() const {
  return storedText(*settings_, virtualSourceNameKey, defaultVirtualSourceName);
}

std::string Preferences::virtualDestinationName() const {
  return storedText(*settings_, virtualDestinationNameKey, defaultVirtualDestinationName);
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
