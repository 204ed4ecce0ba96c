/*
 * Pure rules for the tray window: its button texts, the test-note check, preset lookups and where
 * the window opens. trayAnchor reduces the icon rectangle, or the pointer when no icon rectangle
 * is given, to a centre column plus a top row and a first row below. menuBarWindowRoom cuts the
 * available area above or below that anchor. menuBarWindowPosition centres the window on the
 * anchor and clamps it into that room. bannerTexts builds on presetWithID and
 * presetNameOrUntitled.
 */
#include "menubar/MenuBarRules.h"

#include <QCoreApplication>

#include <algorithm>

#include "engine/TextForms.h"

namespace korvane::menubar {

namespace {
// Pixel gap kept between the tray icon and the window.
constexpr int trayGap = 4;

// The tray icon's place, or the pointer's when the tray doesn't tell it: its middle
// column, its first row and the first row below it.
struct TrayAnchor {
  int centreX;
  int top;
  int bottom;
  // Compares the anchor's middle row with the available area's centre row; for a pointer anchor,
  // top and bottom are the same row.
  bool inLowerHalf(const QRect& available) const { return (top + bottom) / 2 > available.center().y(); }
};

TrayAnchor trayAnchor(const QRect& trayIcon, const QPoint& pointer) {
  // An invalid or empty icon rectangle falls back to the pointer, as an anchor with no height.
  // QRect::bottom is inclusive, so bottom() + 1 is the first row below: an icon on rows 0..23
  // gives a bottom of 24.
  if (trayIcon.isValid() && !trayIcon.isEmpty())
    return {trayIcon.center().x(), trayIcon.top(), trayIcon.bottom() + 1};
  return {pointer.x(), pointer.y(), pointer.y()};
}
}  // namespace

AppearanceButton appearanceButton(bool dark) {
  if (dark) {
    return {QStringLiteral("sun.max"), QCoreApplication::translate("MenuBarRules", "Switch to light mode"),
            QCoreApplication::translate("MenuBarRules", "Light mode")};
  }
  return {QStringLiteral("moon"), QCoreApplication::translate("MenuBarRules", "Switch to dark mode"),
          QCoreApplication::translate("MenuBarRules", "Dark mode")};
}

QString pinHelpText() {
  return QCoreApplication::translate("MenuBarRules", "Pin a mini monitor that stays on top of other windows");
}
QString pinAccessibleName() { return QCoreApplication::translate("MenuBarRules", "Pin mini monitor"); }

QString playButtonTitle(MiddleC middleC) {
  return QCoreApplication::translate("MenuBarRules", "Play %1").arg(QString::fromStdString(noteName(60, middleC)));
}

bool canPlayTestNote(const std::optional<std::int32_t>& sendDestinationID, const std::vector<EndpointInfo>& outputs) {
  // Without a chosen destination the note can't be played, whatever outputs exist.
  if (!sendDestinationID) return false;
  return std::any_of(outputs.begin(), outputs.end(),
                     [&](const EndpointInfo& output) { return output.uniqueID == *sendDestinationID; });
}

PresetPick presetPick(bool hasUnsavedChanges, const QUuid& picked, const QUuid& current) {
  // Picking the current preset switches at once even with unsaved changes, because nothing would
  // be lost.
  return hasUnsavedChanges && picked != current ? PresetPick::confirmFirst : PresetPick::switchNow;
}

const RoutePreset* presetWithID(const std::vector<RoutePreset>& presets, const QUuid& id) {
  const auto found = std::find_if(presets.begin(), presets.end(), [&](const RoutePreset& p) { return p.id == id; });
  // Points into the vector, so the pointer is only usable while that vector is unchanged.
  return found == presets.end() ? nullptr : &*found;
}

QString presetNameOrUntitled(const std::vector<RoutePreset>& presets, const QUuid& id) {
  const RoutePreset* preset = presetWithID(presets, id);
  return preset ? QString::fromStdString(preset->name) : QCoreApplication::translate("MenuBarRules", "Untitled");
}

std::optional<BannerTexts> bannerTexts(const std::vector<RoutePreset>& presets, const QUuid& current,
                                       const std::optional<QUuid>& pending) {
  if (!pending) return std::nullopt;
  const RoutePreset* target = presetWithID(presets, *pending);
  // A pending ID that no longer matches any preset shows no banner.
  if (!target) return std::nullopt;
  BannerTexts texts;
  texts.target = target->id;
  texts.message = QCoreApplication::translate("MenuBarRules", "“%1” has unsaved routing changes.")
                      .arg(presetNameOrUntitled(presets, current));
  texts.switching =
      QCoreApplication::translate("MenuBarRules", "Switching to “%1”").arg(QString::fromStdString(target->name));
  return texts;
}

QRect menuBarWindowRoom(const QRect& trayIcon, const QPoint& pointer, const QRect& available) {
  const TrayAnchor anchor = trayAnchor(trayIcon, pointer);
  QRect room = available;
  // Example: available rows 0..1079 have centre row 539. An icon on rows 1056..1079 has its middle
  // at 1068, so it is in the lower half and the room's bottom becomes min(1079, 1056 - 4 - 1) =
  // 1051. An icon on rows 0..23 instead sets the room's top to max(0, 24 + 4) = 28.
  if (anchor.inLowerHalf(available)) room.setBottom(std::min(available.bottom(), anchor.top - trayGap - 1));
  else room.setTop(std::max(available.top(), anchor.bottom + trayGap));
  // An icon outside the available area leaves no room beside it: the whole area then.
  return room.height() > 0 ? room : available;
}

QPoint menuBarWindowPosition(const QRect& trayIcon, const QPoint& pointer, const QSize& size, const QRect& available) {
  const TrayAnchor anchor = trayAnchor(trayIcon, pointer);
  const QRect room = menuBarWindowRoom(trayIcon, pointer, available);
  // In the lower half the window's last row sits on the room's last row; otherwise its top sits on
  // the room's top.
  QPoint position(anchor.centreX - size.width() / 2,
                  anchor.inLowerHalf(available) ? room.bottom() + 1 - size.height() : room.top());
  // The right edge is clamped first and the left edge last, so a window wider than the room keeps
  // its left edge at room.left(). Example: width 340 centred on x 1900 in a room spanning 0..1919
  // gives 1730, which is clamped to 1920 - 340 = 1580.
  position.setX(std::max(room.left(), std::min(position.x(), room.right() + 1 - size.width())));
  position.setY(std::max(room.top(), std::min(position.y(), room.bottom() + 1 - size.height())));
  return position;
}

}  // namespace korvane::menubar
