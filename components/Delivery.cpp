/*
 * Maps each delivery case to four things: a short label, a tooltip explanation, a platform symbol
 * name and a status tone. The colour is then derived from the tone through statusColor. Each
 * switch lists every case, so its trailing empty return is reached only for a value outside them.
 * The texts are translated under the "Delivery" context, and MIDI status meanings under
 * "MIDIStatus".
 */
#include "components/Delivery.h"

#include "components/Theme.h"
#include "platform/midi/MIDIServices.h"  // a status means what the layer that returned it says

#include <QCoreApplication>

namespace korvane {

using Case = RouteHit::Delivery::Case;

namespace {
struct Texts {
  // This gives these free functions a static tr() with the translation context "Delivery".
  Q_DECLARE_TR_FUNCTIONS(Delivery)
};
}  // namespace

QString deliveryLabel(const RouteHit::Delivery& delivery) {
  switch (delivery.kind) {
    case Case::accepted: return Texts::tr("Sent");
    case Case::awaitingBus: return Texts::tr("Checking the bus…");
    case Case::seenOnBus: return Texts::tr("Seen on bus");
    case Case::notSeenOnBus: return Texts::tr("Not seen on bus");
    case Case::offline: return Texts::tr("Not sent: offline");
    case Case::heldBySysEx: return Texts::tr("Waiting for a SysEx…");
    // The raw status number fills the placeholder: status -10 reads "Failed (error -10)".
    case Case::failed: return Texts::tr("Failed (error %1)").arg(delivery.status);
  }
  return {};
}

QString deliveryExplanation(const RouteHit::Delivery& delivery) {
  // The loopback bus is the kernel's "Midi Through" port (or another loopback port) on Linux.
  switch (delivery.kind) {
    case Case::accepted:
      return Texts::tr("The MIDI system accepted the message for this output. MIDI has no delivery receipts, "
                       "so for devices and other apps this is as far as it can be tracked.");
    case Case::awaitingBus:
      return Texts::tr("Sent to a loopback port. Waiting to see it come back out of the port.");
    case Case::seenOnBus:
      return Texts::tr("Confirmed: the routed copy came back out of the loopback port, so it was on the port "
                       "for any app listening to it.");
    case Case::notSeenOnBus:
      return Texts::tr("Sent to a loopback port, but it didn't come back out within 250 ms. The port may be "
                       "offline or overloaded.");
    case Case::offline:
      return Texts::tr("This route's output isn't connected, so the message wasn't sent. It will resume when "
                       "the device returns.");
    case Case::heldBySysEx:
      return Texts::tr("Another input's SysEx message is on its way to this output, so this message waits for its "
                       "end and then goes out. If that SysEx stalls for a second, it is cut short.");
    case Case::failed: {
      // The cut status is checked before the generic refusal text because it is a status this
      // application assigns, not a refusal by the MIDI system.
      if (delivery.status == midi::status::sysexCut) {
        return Texts::tr("Korvane cut this SysEx message short on this output: it stalled, or too much waited "
                         "behind it, so its rest wasn't sent.");
      }
      // The status number stays; what it means follows it where the layer knows.
      const std::string_view meaning = midi::statusMeaning(delivery.status);
      // The status layer's meaning is translated and shown after the number. For status 42 the
      // text is "42" when statusMeaning returns empty, else "42: " followed by the translated
      // meaning.
      const QString status = meaning.empty() ? QString::number(delivery.status)
                                             : QStringLiteral("%1: %2").arg(delivery.status).arg(
                                                   QCoreApplication::translate("MIDIStatus", meaning.data()));
      // The status string built above fills %1.
      return Texts::tr("The MIDI system refused the message (MIDI error %1). The output may have just disconnected.")
          .arg(status);
    }
  }
  return {};
}

// The names are the platform's symbol names, which Icons.h turns into images.
QString deliverySymbol(const RouteHit::Delivery& delivery) {
  switch (delivery.kind) {
    case Case::accepted: return QStringLiteral("checkmark");
    case Case::awaitingBus: return QStringLiteral("ellipsis");
    case Case::seenOnBus: return QStringLiteral("checkmark.circle.fill");
    case Case::notSeenOnBus: return QStringLiteral("exclamationmark.triangle.fill");
    case Case::offline: return QStringLiteral("powerplug.portrait");
    case Case::heldBySysEx: return QStringLiteral("hourglass");
    case Case::failed: return QStringLiteral("xmark.octagon.fill");
  }
  return {};
}

StatusColor deliveryTone(const RouteHit::Delivery& delivery) {
  switch (delivery.kind) {
    // Only these three cases get a colour; accepted, awaiting the bus, offline and held by SysEx
    // all fall to secondary.
    case Case::seenOnBus: return StatusColor::green;
    case Case::notSeenOnBus: return StatusColor::orange;
    case Case::failed: return StatusColor::red;
    default: return StatusColor::secondary;
  }
}

// The palette is passed through so the system colours resolve for light or dark.
QColor deliveryColor(const RouteHit::Delivery& delivery, const QPalette& palette) {
  return statusColor(deliveryTone(delivery), palette);
}

}  // namespace korvane
