#include "platform/midi/alsa/AlsaFailureReason.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace korvane::midi::alsa {

std::string sequencerOpenFailureReason(int error) {
  const int code = error < 0 ? -error : error;
  const std::string device = sequencerDevice;
  switch (code) {
    case ENOENT:
      return device + " doesn't exist: the ALSA sequencer kernel module (snd-seq) isn't loaded. "
                      "Load it with \u201Csudo modprobe snd-seq\u201D, then start Korvane again.";
    case EACCES:
    case EPERM:
      return "Permission to open " + device +
             " was denied. Add your user to the \u201Caudio\u201D group (\u201Csudo usermod -aG audio $USER\u201D), "
             "log in again and start Korvane again.";
    case ENODEV:
    case ENXIO:
      return device + " exists, but no sequencer answers behind it: the snd-seq module may have failed to load.";
    case EBUSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOSPC:
      return "The ALSA sequencer couldn't take another client (" + std::string(snd_strerror(-code)) +
             "). Close other MIDI programs and start Korvane again.";
    default: break;
  }
  return "ALSA couldn't open the sequencer: " + std::string(snd_strerror(-code)) + ".";
}

}  // namespace korvane::midi::alsa
