/*
 * Turns an errno from opening the ALSA sequencer into a translated sentence for the user. It picks
 * one of five sentences by the error's class and fills its %1 with the device path or ALSA's error
 * text.
 */
#include "platform/midi/alsa/AlsaFailureReason.h"

#include "platform/midi/TranslatableText.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace korvane::midi::alsa {

namespace {

// A sentence in the user's language, its %1 replaced by `value`.
std::string sentence(const char* text, const std::string& value) {
  // The context matches the one the texts are marked with, so translation entries are found.
  // Without a hook, the English stays.
  std::string translated = translateText("AlsaFailureReason", text);
  // Only the first %1 is replaced; a translation lacking it just drops the value.
  if (const auto at = translated.find("%1"); at != std::string::npos) translated.replace(at, 2, value);
  return translated;
}

}  // namespace

std::string sequencerOpenFailureReason(int error) {
  // Taking the magnitude lets both ALSA's negative returns and plain errno values match the
  // labels.
  const int code = error < 0 ? -error : error;
  switch (code) {
    case ENOENT:
      return sentence(KORVANE_TRANSLATE_NOOP("AlsaFailureReason",
                                             "%1 doesn't exist: the ALSA sequencer kernel module (snd-seq) isn't "
                                             "loaded. Load it with “sudo modprobe snd-seq”, then start "
                                             "Korvane again."),
                      sequencerDevice);
    case EACCES:
    case EPERM:
      return sentence(KORVANE_TRANSLATE_NOOP("AlsaFailureReason",
                                             "Permission to open %1 was denied. Add your user to the “audio” group "
                                             "(“sudo usermod -aG audio $USER”), log in again and start Korvane "
                                             "again."),
                      sequencerDevice);
    case ENODEV:
    case ENXIO:
      return sentence(KORVANE_TRANSLATE_NOOP("AlsaFailureReason",
                                             "%1 exists, but no sequencer answers behind it: the snd-seq module may "
                                             "have failed to load."),
                      sequencerDevice);
    // Resource exhaustion cases share one sentence, with ALSA's text naming the specific error.
    case EBUSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOSPC:
      return sentence(KORVANE_TRANSLATE_NOOP("AlsaFailureReason",
                                             "The ALSA sequencer couldn't take another client (%1). Close other MIDI "
                                             "programs and start Korvane again."),
                      snd_strerror(-code));
    default: break;
  }
  // Falls back to ALSA's description; the code is negated again because snd_strerror takes ALSA's
  // negative form.
  return sentence(KORVANE_TRANSLATE_NOOP("AlsaFailureReason", "ALSA couldn't open the sequencer: %1."),
                  snd_strerror(-code));
}

}  // namespace korvane::midi::alsa
