/*
 * Picks the MIDI services: the ALSA sequencer when it is built in and opens. Otherwise it returns
 * simulated services that fail at client creation with a status and a reason the UI can show.
 */
#include "app/MIDIServicesFactory.h"

#include "platform/midi/SimulatedMIDIServices.h"
#if KORVANE_HAVE_ALSA
#include "platform/midi/alsa/AlsaMIDIServices.h"
#endif

// After ALSA's headers: they use "emit", which Qt's headers define as a macro.
#include <QCoreApplication>

namespace korvane {

std::unique_ptr<midi::MIDIServices> makeUnavailableMIDIServices(midi::Status status, std::string reason) {
  auto services = std::make_unique<midi::SimulatedMIDIServices>();
  // Failing at the client step makes the engine's start-up report this status.
  services->setCreateStatus(midi::SimulatedMIDIServices::CreateStep::client, status);
  services->setSetupFailureReason(std::move(reason));
  return services;
}

std::unique_ptr<midi::MIDIServices> makeMIDIServices() {
  midi::Status status = midi::status::ok;
  std::string reason;
#if KORVANE_HAVE_ALSA
  if (auto alsa = midi::alsa::createAlsaMIDIServices(status, reason)) return alsa;
#else
  reason =
      QCoreApplication::translate("MIDIServices", "Korvane was built without ALSA, so it has no MIDI system to use.")
          .toStdString();
#endif
  // When the status is still ok (no ALSA build, or ALSA gave nothing without a status),
  // serviceUnavailable is used so the failure always carries a failing status.
  return makeUnavailableMIDIServices(status == midi::status::ok ? midi::status::serviceUnavailable : status,
                                     std::move(reason));
}

}  // namespace korvane
