#include "model/Preferences.h"

namespace korvane {

Preferences::Preferences(QObject* parent)
    : Preferences(std::make_unique<QSettings>(QStringLiteral("Korvane"), QStringLiteral("Korvane")), parent) {}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

Preferences::~Preferences() = default;

QVariant Preferences::value(const QString& key) const { return settings_->value(key); }

bool Preferences::contains(const QString& key) const { return settings_->contains(key); }

void Preferences::setValue(const QString& key, const QVariant& value) {
  settings_->setValue(key, value);
  emit changed(key);
}

void Preferences::remove(const QString& key) {
  settings_->remove(key);
  emit changed(key);
}

void Preferences::sync() { settings_->sync(); }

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
