#pragma once
// The user defaults (QSettings, organisation and application "Korvane")
// behind one small object that tells its observers which key changed.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <limits>

#include <memory>
#include <optional>
#include <string>

#include "engine/MessageModel.h"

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

  // INI text, as QSettings::IniFormat reads and writes it. Read from memory, whatever
  // the file holds (lines that aren't settings are left out); written through a scratch
  // text in the temporary folder, so that a failed write (a full disk) leaves the
  // previous file and shows as QSettings::AccessError with its reason in problem().
  static QSettings::Format fileFormat();

  // The standard store: QSettings("Korvane", "Korvane") in fileFormat() (~/.config/Korvane/Korvane.conf).
  explicit Preferences(QObject* parent = nullptr);
  // A store of the caller's (tests: an INI file in a temporary folder). Takes ownership.
  explicit Preferences(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
  ~Preferences() override;

  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;
  // Stores and emits changed(key) (also for an equal value: QSettings can't tell).
  void setValue(const QString& key, const QVariant& value);
  void remove(const QString& key);
  // Writes pending changes (also done soon after every change); false when they couldn't
  // be written, and then tried again every retryIntervalMs until they are.
  bool sync();
  QString fileName() const { return settings_->fileName(); }
  // Why the last write failed ("No space left on device"); empty once a write succeeds.
  const std::optional<QString>& problem() const { return problem_; }

  // Typed readers; every call reads the store (never cached).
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
  void scheduleSync();
  void setUpRetry();

  std::unique_ptr<QSettings> settings_;
  std::function<std::unique_ptr<QSettings>()> reopen_;  // the same store, afresh
  std::optional<QString> problem_;
  bool syncScheduled_ = false;
  QTimer retry_;
};

}  // namespace korvane
