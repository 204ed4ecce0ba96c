#include "engine/MIDIEngine.h"

namespace korvane {

std::string MIDIEngineError::errorDescription() const {
  return "Couldn't " + operation + " (MIDI error " + std::to_string(status) + ").";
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
