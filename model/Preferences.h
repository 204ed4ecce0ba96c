#pragma once
// The user defaults (QSettings, organisation and application "Korvane")
// behind one small object that tells its observers which key changed.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <limits>

#include <memory>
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
  static inline const QString defaultVirtualSourceName = QStringLiteral("Korvane Out");
  static inline const QString defaultVirtualDestinationName = QStringLiteral("Korvane In");

  // The standard store: QSettings("Korvane", "Korvane").
  explicit Preferences(QObject* parent = nullptr);
  // A store of the caller's (tests: an INI file in a temporary folder). Takes ownership.
  explicit Preferences(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
  ~Preferences() override;

  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;
  // Stores and emits changed(key) (also for an equal value: QSettings can't tell).
  void setValue(const QString& key, const QVariant& value);
  void remove(const QString& key);
  void sync();

  // Typed readers; every call reads the store (never cached).
  // "logCapacity": an integer when the stored value converts to one and is above 0, else 10000.
  int logCapacity() const;
  // The stored text (an empty one included); a missing or non-text value gives the default.
  std::string virtualSourceName() const;
  std::string virtualDestinationName() const;
  // false only when "middleC" is exactly "C3".
  bool middleCIsC4() const;
  MiddleC middleC() const { return middleCIsC4() ? MiddleC::c4 : MiddleC::c3; }
  // A bool, or the texts "true" / "false"; anything else (missing included) gives true.
  bool showMenuBarExtra() const;

 signals:
  void changed(const QString& key);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace korvane
