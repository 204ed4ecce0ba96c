#pragma once
// What a failure to open the ALSA sequencer means for the user, from the system's error
// number: the device missing (the sequencer module isn't loaded), permission denied,
// no sequencer behind the device, or ALSA's own words for anything else.

#include <string>

namespace korvane::midi::alsa {

inline constexpr const char* sequencerDevice = "/dev/snd/seq";

// `error` is an errno value, negative as ALSA returns it or positive.
std::string sequencerOpenFailureReason(int error);

}  // namespace korvane::midi::alsa
