#pragma once
// The application-wide light/dark appearance (Part 3.102) on Linux: our own light
// and dark palettes for the Fusion style; "system" follows the desktop's colour
// scheme as the freedesktop portal reports it (light where none answers).

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

class Preferences;

enum class Appearance { system, dark, light };

// Exactly "system", "dark" or "light" (case-sensitive); anything else gives none.
std::optional<Appearance> appearanceFromRaw(QStringView text);
QString rawValue(Appearance appearance);
// The stored "appearance", falling back to system for a missing or unknown value.
Appearance storedAppearance(const Preferences& preferences);

// The desktop's colour-scheme preference, read over D-Bus from
// org.freedesktop.portal.Settings ("org.freedesktop.appearance" "color-scheme")
// and followed through its SettingChanged signal.
class DesktopColorScheme : public QObject {
  Q_OBJECT
 public:
  // connectToPortal false: no D-Bus at all (tests); the scheme stays light.
  explicit DesktopColorScheme(bool connectToPortal = true, QObject* parent = nullptr);
  bool prefersDark() const { return prefersDark_; }
  // The portal's value: 1 prefers dark, 2 prefers light, 0 no preference.
  static bool prefersDarkFromPortalValue(uint value) { return value == 1; }
  void setPrefersDark(bool dark);

 signals:
  void changed(bool prefersDark);

 private slots:
  void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  bool prefersDark_ = false;
};

// What the application shows: the applied Appearance resolved against the desktop.
class AppearanceController : public QObject {
  Q_OBJECT
 public:
  AppearanceController(Preferences& preferences, DesktopColorScheme& desktop, QObject* parent = nullptr);

  // Appearance.apply: sets the application palette for the appearance.
  void apply(Appearance appearance);
  Appearance applied() const { return applied_; }
  // isDarkAppearance: the effective appearance is dark.
  bool isDarkAppearance() const;
  // toggleAppearance: stores and applies the opposite of what is on screen.
  void toggle();
  // applyStoredAppearance (Part 3.101).
  void applyStored() { apply(storedAppearance(preferences_)); }

 signals:
  void darkChanged(bool dark);

 private:
  void refreshPalette();
  Preferences& preferences_;
  DesktopColorScheme& desktop_;
  Appearance applied_ = Appearance::system;
  std::optional<bool> shownDark_;
};

}  // namespace korvane
