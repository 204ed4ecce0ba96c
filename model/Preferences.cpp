/*
 * Loads the user's settings from an INI file, keeps them in memory for the typed readers, and
 * writes changes back. The file is read with plain POSIX calls, and only when it is an ordinary
 * file. setValue and remove both go through change, which updates settings_ at once, records the
 * key in changes_ and schedules a sync on a zero-delay timer. sync reads the file again, applies
 * the pending changes over it and writes the result atomically. On failure it keeps the changes,
 * starts the retry timer and reports the reason through problem_ and problemChanged.
 */
#include "model/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/AtomicWrite.h"
#include "model/PortNames.h"

namespace korvane {

namespace {

// Outcome of reading the settings file; the default is missing, so an empty FileText{} means "no
// file, use defaults" without any warning.
struct FileText {
  enum class Outcome { read, missing, unreadable };
  Outcome outcome = Outcome::missing;
  QByteArray bytes;
  QString problem;  // unreadable: why, in words for the user
};

// The C library's text for an errno value, decoded with the local 8-bit codec so it can go into a
// translated message.
QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The settings file's bytes. Only an ordinary file is opened: opening a FIFO waits for a
// writer for good, and opening a device may do something.
FileText readSettingsFile(const QString& path) {
  // Messages name only the file, not its folder; unreadableWarning adds the full path.
  const QString name = QFileInfo(path).fileName();
  const auto unreadable = [&name](int error) {
    return FileText{FileText::Outcome::unreadable, {},
                    QCoreApplication::translate("korvane::Preferences", "\u201C%1\u201D can't be read (%2)")
                        .arg(name, systemWords(error))};
  };
  const auto notAFile = [&name] {
    return FileText{FileText::Outcome::unreadable, {},
                    QCoreApplication::translate("korvane::Preferences",
                                                "\u201C%1\u201D isn't an ordinary file; move it away and Korvane "
                                                "writes a new one")
                        .arg(name)};
  };
  // The path as bytes for the POSIX calls below.
  const QByteArray encoded = QFile::encodeName(path);
  struct stat facts {};
  // ENOENT or ENOTDIR (a folder on the path is missing or is a file) count as no settings file at
  // all; any other stat failure is reported as unreadable.
  if (::stat(encoded.constData(), &facts) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileText{} : unreadable(errno);
  // Rejected before any open, so a FIFO or device at this path is never opened.
  if (!S_ISREG(facts.st_mode)) return notAFile();
  // O_NONBLOCK keeps open from waiting if a FIFO was swapped in after stat, and O_NOCTTY keeps a
  // terminal from becoming the controlling terminal.
  const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileText{} : unreadable(errno);
  // fstat checks what was actually opened, not what the path pointed at during the stat above.
  FileText text{FileText::Outcome::read, {}, {}};
  // Swapped for something else since the look above: not read either.
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) text = notAFile();
  char buffer[16384];
  // Reads until end of file or until an error turns the outcome to unreadable; EINTR just repeats
  // the read. A 40000-byte file arrives as 16384, 16384 and 7232 bytes, then 0.
  while (text.outcome == FileText::Outcome::read) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count > 0) text.bytes.append(buffer, count);
    else if (errno != EINTR) text = unreadable(errno);
  }
  ::close(fd);
  return text;
}

QString unreadableWarning(const QString& path, const QString& problem) {
  return QCoreApplication::translate("korvane::Preferences",
                                     "%1: %2. Korvane uses the settings it has and saves none there until it can "
                                     "read it.")
      .arg(path, problem);
}

template <typename Settings>
auto findSetting(Settings& settings, const QString& key) {
  return std::find_if(settings.begin(), settings.end(), [&key](const IniSetting& setting) { return setting.key == key; });
}

// With a value, an existing key is changed where it stands in the list, and a new key is appended
// at the end. Without a value, the key and every key under "key/" are erased: removing "window"
// takes "window/geometry" but not "windowSize".
void apply(std::vector<IniSetting>& settings, const QString& key, const std::optional<QVariant>& value) {
  if (value) {
    const auto found = findSetting(settings, key);
    if (found == settings.end()) {
      settings.push_back({key, *value, std::nullopt, false});
    } else {
      found->value = *value;
      found->text.reset();
    }
    return;
  }
  const QString group = key + u'/';
  std::erase_if(settings, [&](const IniSetting& setting) { return setting.key == key || setting.key.startsWith(group); });
}

}  // namespace

QString Preferences::defaultFileName() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Korvane/Korvane.conf");
}

Preferences::Preferences(QObject* parent) : Preferences(defaultFileName(), parent) {}

Preferences::Preferences(QString fileName, QObject* parent) : QObject(parent), fileName_(std::move(fileName)) {
  retry_.setSingleShot(true);
  retry_.setInterval(retryIntervalMs);
  connect(&retry_, &QTimer::timeout, this, [this] { sync(); });
  // What a save killed midway left behind (never a running save's file).
  removeLeftovers(fileName_);
  // An unreadable file leaves settings_ empty, so every typed reader gives its default.
  const FileText file = readSettingsFile(fileName_);
  if (file.outcome == FileText::Outcome::unreadable) {
    warnOnce(unreadableWarning(fileName_, file.problem));
  } else if (file.outcome == FileText::Outcome::read) {
    IniDocument document = parseIni(file.bytes);
    settings_ = std::move(document.settings);
    if (!document.whole)
      warnOnce(tr("%1 holds lines that aren't settings; they are left out when it is saved").arg(fileName_));
  }
}

Preferences::~Preferences() = default;

// Warnings are deduplicated by their exact text, so a problem that repeats on every retry is
// logged once.
void Preferences::warnOnce(const QString& warning) {
  if (warned_.contains(warning)) return;
  warned_.append(warning);
  qWarning("Korvane: %s", qUtf8Printable(warning));
}

QVariant Preferences::value(const QString& key) const {
  const auto found = findSetting(settings_, key);
  return found == settings_.end() ? QVariant() : found->value;
}

bool Preferences::contains(const QString& key) const { return findSetting(settings_, key) != settings_.end(); }

void Preferences::setValue(const QString& key, const QVariant& value) { change(key, value); }

void Preferences::remove(const QString& key) { change(key, std::nullopt); }

void Preferences::change(const QString& key, const std::optional<QVariant>& value) {
  apply(settings_, key, value);
  // A key's change goes after every other: a group removed since its first change would
  // otherwise take the key's last value with it.
  std::erase_if(changes_, [&key](const Change& each) { return each.first == key; });
  // changes_ keeps one entry per key, ordered by the latest change, and sync replays it in that
  // order.
  changes_.emplace_back(key, value);
  scheduleSync();
  // Emitted even when the value is unchanged.
  emit changed(key);
}

// Several changes in one turn of the event loop lead to a single sync.
void Preferences::scheduleSync() {
  if (syncScheduled_) return;
  syncScheduled_ = true;
  QTimer::singleShot(0, this, [this] { sync(); });
}

// With nothing pending, the problem is cleared, the retry stops and the result is true.
bool Preferences::sync() {
  syncScheduled_ = false;
  std::optional<QString> problem;
  if (!changes_.empty()) {
    // The changes go over the file as it is now, so that what another program (or a
    // person) wrote there in the meantime stays.
    const FileText file = readSettingsFile(fileName_);
    // A file that can't be read is not written over; the changes stay pending for the retry.
    if (file.outcome == FileText::Outcome::unreadable) {
      warnOnce(unreadableWarning(fileName_, file.problem));
      problem = file.problem;
    } else {
      std::vector<IniSetting> saved;
      // A missing file starts from an empty list, so the file that gets written holds only the
      // pending changes.
      if (file.outcome == FileText::Outcome::read) saved = parseIni(file.bytes).settings;
      for (const auto& [key, value] : changes_) apply(saved, key, value);
      QString reason;
      if (!makeFolder(QFileInfo(fileName_).absolutePath(), &reason) ||
          !writeAtomically(fileName_, formatIni(saved), &reason)) {
        problem = reason;
      } else {
        // settings_ becomes exactly what was written, so values that another program put in the
        // file show up in value() too.
        settings_ = std::move(saved);
        changes_.clear();
      }
    }
  }
  // The retry timer is single-shot; each failed sync starts it again, which gives retries every
  // retryIntervalMs.
  if (problem) retry_.start();
  else retry_.stop();
  // problemChanged fires only when the reason changes, for example from nothing to a reason, or
  // from one reason to another.
  if (problem != problem_) {
    problem_ = std::move(problem);
    emit problemChanged();
  }
  return !problem_;
}

int Preferences::logCapacity() const {
  const QVariant stored = value(logCapacityKey);
  // A bool is rejected because it would convert to 0 or 1. For example, "250000" gives 100000,
  // while "-5" or "abc" give 10000.
  if (!stored.isValid() || stored.typeId() == QMetaType::Bool) return defaultLogCapacity;
  bool ok = false;
  const qlonglong number = stored.toLongLong(&ok);
  if (!ok || number <= 0) return defaultLogCapacity;
  return static_cast<int>(std::min<qlonglong>(number, maxLogCapacity));
}

// Accepts only text types; a stored number such as 5 gives the fallback, not "5".
static std::string storedText(const Preferences& preferences, const QString& key, const QString& fallback) {
  const QVariant stored = preferences.value(key);
  if (stored.typeId() == QMetaType::QString) return stored.toString().toStdString();
  if (stored.typeId() == QMetaType::QByteArray) return stored.toByteArray().toStdString();
  return fallback.toStdString();
}

std::string Preferences::virtualSourceName() const {
  return keptPortName(storedText(*this, virtualSourceNameKey, defaultVirtualSourceName));
}

std::string Preferences::virtualDestinationName() const {
  return keptPortName(storedText(*this, virtualDestinationNameKey, defaultVirtualDestinationName));
}

// Case-sensitive: "c3", or a non-text value, still counts as C4.
bool Preferences::middleCIsC4() const {
  const QVariant stored = value(middleCKey);
  return !(stored.typeId() == QMetaType::QString && stored.toString() == QStringLiteral("C3"));
}

bool Preferences::showMenuBarExtra() const {
  const QVariant stored = value(showMenuBarExtraKey);
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  if (stored.typeId() == QMetaType::QString) {
    const QString text = stored.toString();
    if (text == QStringLiteral("true")) return true;
    if (text == QStringLiteral("false")) return false;
  }
  return true;
}

}  // namespace korvane
