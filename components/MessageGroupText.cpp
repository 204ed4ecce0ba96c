#include "components/MessageGroupText.h"

namespace korvane {

QString groupLabel(MessageGroup group) {
  switch (group) {
    case MessageGroup::notes: return QStringLiteral("Notes");
    case MessageGroup::control: return QStringLiteral("Control");
    case MessageGroup::pitchBend: return QStringLiteral("Pitch Bend");
    case MessageGroup::aftertouch: return QStringLiteral("Aftertouch");
    case MessageGroup::program: return QStringLiteral("Program");
    case MessageGroup::sysex: return QStringLiteral("SysEx");
    case MessageGroup::system: break;
  }
  return QStringLiteral("Clock & System");
}

}  // namespace korvane
