/*
 * Converts the Appearance choice to and from its stored text, follows the desktop colour scheme
 * through the freedesktop Settings portal on the session bus, and turns the chosen appearance into
 * the application palette. DesktopColorScheme reads the portal once, asynchronously, and then
 * listens for SettingChanged; it emits changed only when the dark preference flips.
 * AppearanceController re-resolves on those signals and on each apply. It sets the palette and
 * emits darkChanged only when the effective darkness differs from what is shown.
 */
#include "app/Appearance.h"

#include "components/Theme.h"
#include "model/Preferences.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace korvane {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's Read wraps the value in one more variant than ReadOne does.
uint unwrapScheme(QVariant value) {
  // Loops until no QDBusVariant is left, so a reply wrapped once or twice (variant(variant(1)))
  // both come out as 1; anything that isn't a number gives 0, which counts as not dark.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value.toUInt();
}
}  // namespace

std::optional<Appearance> appearanceFromRaw(QStringView text) {
  // Comparison is exact: "Dark" or " dark" gives no value.
  if (text == u"system") return Appearance::system;
  if (text == u"dark") return Appearance::dark;
  if (text == u"light") return Appearance::light;
  return std::nullopt;
}

QString rawValue(Appearance appearance) {
  switch (appearance) {
    case Appearance::system: return QStringLiteral("system");
    case Appearance::dark: return QStringLiteral("dark");
    case Appearance::light: return QStringLiteral("light");
  }
  return QStringLiteral("system");
}

Appearance storedAppearance(const Preferences& preferences) {
  const QVariant stored = preferences.value(Preferences::appearanceKey);
  // A missing value, or one of a non-string type, resolves to system.
  if (stored.typeId() != QMetaType::QString) return Appearance::system;
  return appearanceFromRaw(stored.toString()).value_or(Appearance::system);
}

DesktopColorScheme::DesktopColorScheme(bool connectToPortal, QObject* parent) : QObject(parent) {
  // Without the portal connection, prefersDark_ stays false, so system resolves to light.
  if (!connectToPortal) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // QtDBus 6.4 offers only the string-based form for D-Bus signals.
  bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
              SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
  read << appearanceGroup << colorSchemeKey;
  // Asynchronous, so a desktop without the portal doesn't hold up the start.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QVariant> reply = *call;
    // On an error or timeout the preference is left unchanged.
    if (!reply.isError()) setPrefersDark(prefersDarkFromPortalValue(unwrapScheme(reply.value())));
    call->deleteLater();
  });
}

void DesktopColorScheme::setPrefersDark(bool dark) {
  // The guard emits changed only when the value actually flips.
  if (dark == prefersDark_) return;
  prefersDark_ = dark;
  emit changed(dark);
}

void DesktopColorScheme::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  if (group == appearanceGroup && key == colorSchemeKey)
    setPrefersDark(prefersDarkFromPortalValue(unwrapScheme(value.variant())));
}

AppearanceController::AppearanceController(Preferences& preferences, DesktopColorScheme& desktop, QObject* parent)
    : QObject(parent), preferences_(preferences), desktop_(desktop) {
  // The bool is ignored; refreshPalette reads the desktop's preference again through
  // isDarkAppearance.
  connect(&desktop_, &DesktopColorScheme::changed, this, [this] { refreshPalette(); });
}

void AppearanceController::apply(Appearance appearance) {
  applied_ = appearance;
  refreshPalette();
}

bool AppearanceController::isDarkAppearance() const {
  switch (applied_) {
    case Appearance::dark: return true;
    case Appearance::light: return false;
    case Appearance::system: return desktop_.prefersDark();
  }
  return false;
}

void AppearanceController::toggle() {
  const bool dark = isDarkAppearance();
  // The preference is stored before applying it. KorvaneApp reacts to that change by applying the
  // stored value, which is the same one. With system set on a dark desktop, toggle stores and
  // applies "light".
  preferences_.setValue(Preferences::appearanceKey, rawValue(dark ? Appearance::light : Appearance::dark));
  apply(dark ? Appearance::light : Appearance::dark);
}

void AppearanceController::refreshPalette() {
  const bool dark = isDarkAppearance();
  // shownDark_ starts empty, so the first refresh always sets a palette, even a light one.
  if (shownDark_ == dark) return;
  shownDark_ = dark;
  QApplication::setPalette(dark ? theme::darkPalette() : theme::lightPalette());
  emit darkChanged(dark);
}

}  // namespace korvane
