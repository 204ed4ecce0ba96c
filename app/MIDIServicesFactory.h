#pragma once
// The MIDI services the application runs on: the ALSA sequencer, or, when it can't
// be opened (no /dev/snd/seq), a stand-in without ports whose client can't be
// created, so the engine's start-up fails with the unavailable status and the main
// window shows "MIDI isn't available".

#include "platform/midi/MIDIServices.h"

#include <memory>
#include <string>

namespace korvane {

std::unique_ptr<midi::MIDIServices> makeMIDIServices();
// The stand-in for an unavailable MIDI system, failing with `status` and the system's reason.
std::unique_ptr<midi::MIDIServices> makeUnavailableMIDIServices(midi::Status status, std::string reason = {});

}  // namespace korvane
