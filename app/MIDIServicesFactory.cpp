#include "app/MIDIServicesFactory.h"

#include "platform/midi/SimulatedMIDIServices.h"
#if KORVANE_HAVE_ALSA
#include "platform/midi/alsa/AlsaMIDIServices.h"
#endif

namespace korvane {

std::unique_ptr<midi::MIDIServices> makeUnavailableMIDIServices(midi::Status status) {
  auto services = std::make_unique<midi::SimulatedMIDIServices>();
  services->setCreateStatus(midi::SimulatedMIDIServices::CreateStep::client, status);
  return services;
}

std::unique_ptr<midi::MIDIServices> makeMIDIServices() {
  midi::Status status = midi::status::ok;
#if KORVANE_HAVE_ALSA
  if (auto alsa = midi::alsa::createAlsaMIDIServices(status)) return alsa;
#endif
  return makeUnavailableMIDIServices(status == midi::status::ok ? midi::status::serviceUnavailable : status);
}

}  // namespace korvane
