/*
 * Maps each message group to its translated label, all strings under the MessageGroup translation
 * context.
 */
#include "components/MessageGroupText.h"

#include <QCoreApplication>

namespace korvane {

namespace {
struct Texts {
  // Gives Texts a static tr in that context without making it a QObject.
  Q_DECLARE_TR_FUNCTIONS(MessageGroup)
};
}  // namespace

QString groupLabel(MessageGroup group) {
  switch (group) {
    case MessageGroup::notes: return Texts::tr("Notes");
    case MessageGroup::control: return Texts::tr("Control");
    case MessageGroup::pitchBend: return Texts::tr("Pitch Bend");
    case MessageGroup::aftertouch: return Texts::tr("Aftertouch");
    case MessageGroup::program: return Texts::tr("Program");
    case MessageGroup::sysex: return Texts::tr("SysEx");
    // system breaks out to the final return, which also catches any value outside the enum.
    case MessageGroup::system: break;
  }
  return Texts::tr("Clock & System");
}

}  // namespace korvane
