#pragma once
// The user defaults, in the INI file QSettings("Korvane", "Korvane") has always used
// (~/.config/Korvane/Korvane.conf), behind one small object that tells its observers
// which key changed. The file is read and written here, plainly: read only when it is an
// ordinary file, written in its own folder (checked and atomic, as the state file is).

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/MessageModel.h"
#include "model/IniText.h"

namespace korvane {

class Preferences : public QObject {
  Q_OBJECT

 public:
  // Keys.
  static inline const QString logCapacityKey = QStringLiteral("logCapacity");
  static inline const QString virtualSourceNameKey = QStringLiteral("virtualSourceName");
  static inline const QString virtualDestinationNameKey = QStringLiteral("virtualDestinationName");
  static inline const QString middleCKey = QStringLiteral("middleC");
  static inline const QString showMenuBarExtraKey = QStringLiteral("showMenuBarExtra");
  static inline const QString appearanceKey = QStringLiteral("appearance");

  static constexpr int defaultLogCapacity = 10000;
  // The log's size, wherever it comes from: a larger one would let the log take all memory.
  static constexpr int minLogCapacity = 1;
  static constexpr int maxLogCapacity = 100'000;
  // A failed write is tried again this long after.
  static constexpr int retryIntervalMs = 1000;
  static inline const QString defaultVirtualSourceName = QStringLiteral("Korvane Out");
  static inline const QString defaultVirtualDestinationName = QStringLiteral("Korvane In");

  // "Korvane/Korvane.conf" in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
  static QString defaultFileName();

  // Reads the file, and removes the temporary files that saves killed midway left beside it.
  explicit Preferences(QObject* parent = nullptr);
  // The settings in another file (tests: a file in a temporary folder).
  explicit Preferences(QString fileName, QObject* parent = nullptr);
  ~Preferences() override;

  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;
  // Stores and emits changed(key) (also for an equal value).
  void setValue(const QString& key, const QVariant& value);
  // Removes the key and every key in its group ("window" takes "window/geometry").
  void remove(const QString& key);
  // Writes pending changes over the file as it is now (also done soon after every
  // change); false when they couldn't be written, and then tried again every
  // retryIntervalMs until they are. A file that can't be read is never written over.
  bool sync();
  const QString& fileName() const { return fileName_; }
  // Why the last write failed ("No space left on device"); empty once a write succeeds.
  const std::optional<QString>& problem() const { return problem_; }

  // Typed readers of the values in use (the file's, with the changes made since).
  // "logCapacity": an integer when the stored value converts to one and is above 0 (at most
  // maxLogCapacity), else 10000.
  int logCapacity() const;
  // The stored text (an empty one included) as the sequencer keeps it (keptPortName); a
  // missing or non-text value gives the default.
  std::string virtualSourceName() const;
  std::string virtualDestinationName() const;
  // false only when "middleC" is exactly "C3".
  bool middleCIsC4() const;
  MiddleC middleC() const { return middleCIsC4() ? MiddleC::c4 : MiddleC::c3; }
  // A bool, or the texts "true" / "false"; anything else (missing included) gives true.
  bool showMenuBarExtra() const;

 signals:
  void changed(const QString& key);
  void problemChanged();

 private:
  using Change = std::pair<QString, std::optional<QVariant>>;  // no value: removed

  void change(const QString& key, const std::optional<QVariant>& value);
  void scheduleSync();
  void warnOnce(const QString& warning);

  QString fileName_;
  std::vector<IniSetting> settings_;  // in use: the file as last read or written, and the changes
  std::vector<Change> changes_;       // not yet written, each key once, in the order last made
  std::optional<QString> problem_;
  QStringList warned_;
  bool syncScheduled_ = false;
  QTimer retry_;
};

}  // namespace korvane
