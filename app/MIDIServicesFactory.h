#pragma once
// The MIDI services the application runs on: the ALSA sequencer, or, when it can't
// be opened (no /dev/snd/seq), a stand-in without ports whose client can't be
// created, so the engine's start-up fails with the unavailable status and the main
// window shows "MIDI isn't available".

#include "platform/midi/MIDIServices.h"

#include <memory>

namespace korvane {

std::unique_ptr<midi::MIDIServices> makeMIDIServices();
// The stand-in for an unavailable MIDI system.
std::unique_ptr<midi::MIDIServices> makeUnavailableMIDIServices(midi::Status status);

}  // namespace korvane
