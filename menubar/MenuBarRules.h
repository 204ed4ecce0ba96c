#pragma once
// Pure rules of the tray window: the appearance button, the test-note button, what a
// pick in the preset picker does, the unsaved-changes banner's texts, and where the
// window opens.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Endpoints.h"
#include "engine/MessageModel.h"
#include "model/Records.h"

namespace korvane::menubar {

inline constexpr int menuBarWindowWidth = 340;

struct AppearanceButton {
  QString symbol;
  QString helpText;
  QString accessibleName;
};
// The button offers the other scheme: a sun while dark, a moon while light.
AppearanceButton appearanceButton(bool dark);
QString pinHelpText();
QString pinAccessibleName();

// "Play " and the name of note 60 under the setting: Play C4, or Play C3.
QString playButtonTitle(MiddleC middleC);
// The test note needs a Send destination that is listed among the outputs.
bool canPlayTestNote(const std::optional<std::int32_t>& sendDestinationID, const std::vector<EndpointInfo>& outputs);

enum class PresetPick { switchNow, confirmFirst };
// Another preset while the working routes have unsaved changes asks first; anything
// else (the current preset included) switches at once.
PresetPick presetPick(bool hasUnsavedChanges, const QUuid& picked, const QUuid& current);

// The first preset with the ID, or nullptr.
const RoutePreset* presetWithID(const std::vector<RoutePreset>& presets, const QUuid& id);
// The current preset's name, or "Untitled" when no preset has the ID.
QString presetNameOrUntitled(const std::vector<RoutePreset>& presets, const QUuid& id);

struct BannerTexts {
  QUuid target;
  QString message;    // “Live” has unsaved routing changes.
  QString switching;  // Switching to “Studio”
  friend bool operator==(const BannerTexts&, const BannerTexts&) = default;
};
// Shown only while a pick is pending and a preset still has its ID.
std::optional<BannerTexts> bannerTexts(const std::vector<RoutePreset>& presets, const QUuid& current,
                                       const std::optional<QUuid>& pending);

// Where the window may open: the available area below the tray icon, or above it when the
// icon sits in the lower half of the screen. The pointer that clicked the icon stands for it
// when the tray doesn't report where it is. A tray's panel that reserves no room of the
// screen is still never covered, so the icon stays there to close the window.
QRect menuBarWindowRoom(const QRect& trayIcon, const QPoint& pointer, const QRect& available);
// Centred beside the icon (or the pointer) inside that room; a window larger than the room
// keeps its top-left corner in it.
QPoint menuBarWindowPosition(const QRect& trayIcon, const QPoint& pointer, const QSize& size, const QRect& available);

}  // namespace korvane::menubar
