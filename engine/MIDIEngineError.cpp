/*
 * Turns a failed start-up step into user text, and passes only the four setup-change notification
 * IDs to the handler, doing nothing when the handler is empty.
 */
#include "engine/MIDIEngine.h"

namespace korvane {

std::string MIDIEngineError::errorDescription() const {
  std::string text = "Couldn't " + operation + " (MIDI error " + std::to_string(status) + ").";
  // Without a reason the text stays on one line.
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

void handleNotification(const midi::Notification& notification, const std::function<void()>& handler) {
  switch (notification.messageID) {
    case midi::NotificationID::setupChanged:
    case midi::NotificationID::objectAdded:
    case midi::NotificationID::objectRemoved:
    case midi::NotificationID::propertyChanged:
      if (handler) handler();
      break;
    default:
      break;
  }
}

}  // namespace korvane
