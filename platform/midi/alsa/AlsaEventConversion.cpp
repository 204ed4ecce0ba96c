/*
 * Converts ALSA sequencer events to MIDI 1.0 UMP words and single non-SysEx words back to events.
 * wordsFromEvent maps each event type it knows to one to four type-1 or type-2 words, and leaves
 * the count at zero for anything else. eventFromWord is the reverse step that
 * EventsFromWords::convert calls for each non-SysEx message; SysEx goes through the packer and
 * reassembly in the header.
 */
#include "platform/midi/alsa/AlsaEventConversion.h"

namespace korvane::midi::alsa {

namespace {
// Builds the status byte from a kind nibble and the event's channel, masked to 0-15 so a large
// channel wraps instead of spilling into the kind: channel 17 with 0x90 gives 0x91.
std::uint8_t channelOf(const snd_seq_event_t& event, std::uint8_t high) {
  return static_cast<std::uint8_t>(high | (event.data.note.channel & 0x0F));
}
// Same as channelOf, but reads the union's control member, which controller, program, pressure and
// bend events fill.
std::uint8_t controlChannel(const snd_seq_event_t& event, std::uint8_t high) {
  return static_cast<std::uint8_t>(high | (event.data.control.channel & 0x0F));
}
// Keeps only the low seven bits, so out-of-range values wrap rather than clamp: 130 becomes 2.
std::uint8_t low7(int value) { return static_cast<std::uint8_t>(value & 0x7F); }
}  // namespace

ConvertedWords wordsFromEvent(const snd_seq_event_t& event) {
  ConvertedWords out;
  auto one = [&out](std::uint32_t word) {
    out.words[0] = word;
    out.count = 1;
  };
  const auto& note = event.data.note;
  const auto& control = event.data.control;
  switch (event.type) {
    case SND_SEQ_EVENT_NOTEON:
      one(channelVoiceWord(channelOf(event, 0x90), note.note, note.velocity));
      break;
    case SND_SEQ_EVENT_NOTEOFF:
      one(channelVoiceWord(channelOf(event, 0x80), note.note, note.velocity));
      break;
    case SND_SEQ_EVENT_KEYPRESS:
      one(channelVoiceWord(channelOf(event, 0xA0), note.note, note.velocity));
      break;
    case SND_SEQ_EVENT_CONTROLLER:
      one(channelVoiceWord(controlChannel(event, 0xB0), low7(static_cast<int>(control.param)), low7(control.value)));
      break;
    case SND_SEQ_EVENT_CONTROL14:
      // A 14-bit controller (0-31) is the MSB controller then its LSB partner.
      if (control.param < 32) {
        // A value of 300 gives MSB 2 on the controller and LSB 44 on its partner at param + 32.
        out.words[0] = channelVoiceWord(controlChannel(event, 0xB0), low7(static_cast<int>(control.param)),
                                        low7(control.value >> 7));
        out.words[1] = channelVoiceWord(controlChannel(event, 0xB0), low7(static_cast<int>(control.param + 32)),
                                        low7(control.value));
        out.count = 2;
      } else {
        // Controllers 32 and up have no partner, so only the value's low seven bits go out as one
        // plain CC.
        one(channelVoiceWord(controlChannel(event, 0xB0), low7(static_cast<int>(control.param)), low7(control.value)));
      }
      break;
    case SND_SEQ_EVENT_REGPARAM:
    case SND_SEQ_EVENT_NONREGPARAM: {
      // A parameter number and 14-bit value are the four controllers that select and set it.
      const bool registered = event.type == SND_SEQ_EVENT_REGPARAM;
      const std::uint32_t status = controlChannel(event, 0xB0);
      const int number = static_cast<int>(control.param);
      // RPN uses CC 101/100 for the number's MSB/LSB and NRPN uses 99/98. Data entry MSB (6) and
      // LSB (38) then carry the value, so the number is selected before the value is written.
      out.words[0] = channelVoiceWord(status, registered ? 101 : 99, low7(number >> 7));
      out.words[1] = channelVoiceWord(status, registered ? 100 : 98, low7(number));
      out.words[2] = channelVoiceWord(status, 6, low7(control.value >> 7));
      out.words[3] = channelVoiceWord(status, 38, low7(control.value));
      out.count = 4;
      break;
    }
    case SND_SEQ_EVENT_PGMCHANGE:
      // Program change and channel pressure have one data byte; the second is left zero.
      one(channelVoiceWord(controlChannel(event, 0xC0), low7(control.value), 0));
      break;
    case SND_SEQ_EVENT_CHANPRESS:
      one(channelVoiceWord(controlChannel(event, 0xD0), low7(control.value), 0));
      break;
    case SND_SEQ_EVENT_PITCHBEND: {
      // Another client may send any int: widened before the offset so INT_MAX can't overflow.
      const auto value =
          static_cast<int>(std::clamp(static_cast<std::int64_t>(control.value) + 8192, std::int64_t{0}, std::int64_t{16383}));
      // ALSA's value is centred on zero: -8192 becomes 0, 0 becomes 8192 (LSB 0, MSB 64), and 8191
      // becomes 16383.
      one(channelVoiceWord(controlChannel(event, 0xE0), low7(value), low7(value >> 7)));
      break;
    }
    case SND_SEQ_EVENT_QFRAME:
      one(systemWord(0xF1, low7(control.value)));
      break;
    case SND_SEQ_EVENT_SONGPOS:
      one(systemWord(0xF2, low7(control.value), low7(control.value >> 7)));
      break;
    case SND_SEQ_EVENT_SONGSEL:
      one(systemWord(0xF3, low7(control.value)));
      break;
    case SND_SEQ_EVENT_TUNE_REQUEST:
      one(systemWord(0xF6));
      break;
    case SND_SEQ_EVENT_CLOCK:
      one(systemWord(0xF8));
      break;
    case SND_SEQ_EVENT_START:
      one(systemWord(0xFA));
      break;
    case SND_SEQ_EVENT_CONTINUE:
      one(systemWord(0xFB));
      break;
    case SND_SEQ_EVENT_STOP:
      one(systemWord(0xFC));
      break;
    case SND_SEQ_EVENT_SENSING:
      one(systemWord(0xFE));
      break;
    case SND_SEQ_EVENT_RESET:
      one(systemWord(0xFF));
      break;
    // Any other type, SysEx included, leaves count at 0.
    default:
      break;
  }
  return out;
}

// The event is cleared first so unused fields start zeroed, and data bytes are masked to seven
// bits. An unhandled type or status returns false.
bool EventsFromWords::eventFromWord(std::uint32_t word, snd_seq_event_t& event) {
  snd_seq_ev_clear(&event);
  const std::uint32_t type = word >> 28;
  const auto status = static_cast<std::uint8_t>(word >> 16);
  const auto data1 = static_cast<std::uint8_t>((word >> 8) & 0x7F);
  const auto data2 = static_cast<std::uint8_t>(word & 0x7F);
  if (type == 2) {
    const auto channel = static_cast<std::uint8_t>(status & 0x0F);
    switch (status & 0xF0) {
      case 0x80: snd_seq_ev_set_noteoff(&event, channel, data1, data2); return true;
      case 0x90: snd_seq_ev_set_noteon(&event, channel, data1, data2); return true;
      case 0xA0: snd_seq_ev_set_keypress(&event, channel, data1, data2); return true;
      case 0xB0: snd_seq_ev_set_controller(&event, channel, data1, data2); return true;
      case 0xC0: snd_seq_ev_set_pgmchange(&event, channel, data1); return true;
      case 0xD0: snd_seq_ev_set_chanpress(&event, channel, data1); return true;
      // Rejoins LSB and MSB and removes the 8192 centre, the inverse of wordsFromEvent: LSB 0, MSB
      // 64 gives 0.
      case 0xE0: snd_seq_ev_set_pitchbend(&event, channel, (data1 | (data2 << 7)) - 8192); return true;
      default: return false;
    }
  }
  // Only system messages remain; other message types have no event form here.
  if (type != 1) return false;
  snd_seq_ev_set_fixed(&event);
  switch (status) {
    case 0xF1: event.type = SND_SEQ_EVENT_QFRAME; event.data.control.value = data1; return true;
    case 0xF2: event.type = SND_SEQ_EVENT_SONGPOS; event.data.control.value = data1 | (data2 << 7); return true;
    case 0xF3: event.type = SND_SEQ_EVENT_SONGSEL; event.data.control.value = data1; return true;
    case 0xF6: event.type = SND_SEQ_EVENT_TUNE_REQUEST; return true;
    case 0xF8: event.type = SND_SEQ_EVENT_CLOCK; return true;
    case 0xFA: event.type = SND_SEQ_EVENT_START; return true;
    case 0xFB: event.type = SND_SEQ_EVENT_CONTINUE; return true;
    case 0xFC: event.type = SND_SEQ_EVENT_STOP; return true;
    case 0xFE: event.type = SND_SEQ_EVENT_SENSING; return true;
    case 0xFF: event.type = SND_SEQ_EVENT_RESET; return true;
    default: return false;
  }
}

}  // namespace korvane::midi::alsa
