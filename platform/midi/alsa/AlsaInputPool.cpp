#include "platform/midi/alsa/AlsaInputPool.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace korvane::midi::alsa {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The number at the start of `text` (after blanks); none when there is none.
std::optional<long long> leadingNumber(std::string_view text) {
  text = trimmed(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

}  // namespace

void InputPoolParser::line(std::string_view text) {
  // "Client NNN : ..." opens a client's part; its lines are all indented.
  if (text.starts_with("Client ")) {
    const auto number = leadingNumber(text.substr(7));
    const bool ours = number && *number == client_ && text.find(" : ", 7) != std::string_view::npos;
    section_ = ours ? Section::client : Section::elsewhere;
    if (ours) ++clientParts_;
    return;
  }
  if (section_ == Section::elsewhere || !text.starts_with(' ')) return;
  const std::string_view content = trimmed(text);
  if (content == "Input pool :") {
    section_ = Section::inputPool;
    return;
  }
  if (content.ends_with(':') || content.starts_with("Port ")) {  // another pool, or a port
    section_ = Section::client;
    return;
  }
  if (section_ != Section::inputPool) return;
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view key = trimmed(content.substr(0, colon));
  const auto value = leadingNumber(content.substr(colon + 1));
  if (!value) return;
  const auto count = static_cast<std::uint32_t>(*value);  // printed as int: keep the bits
  if (key == "Cells in use") inUse_ = count;
  else if (key == "Alloc success") success_ = count;
  else if (key == "Alloc failures") failures_ = count;
}

std::optional<InputPoolCounts> InputPoolParser::counts() const {
  // Two parts for the client could only come from a name made to look like one: no counts then.
  if (clientParts_ != 1 || !inUse_ || !success_ || !failures_) return std::nullopt;
  return InputPoolCounts{*inUse_, *success_, *failures_};
}

std::optional<InputPoolCounts> readInputPool(const char* path, int client, std::span<char> buffer) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  InputPoolParser parser(client);
  std::size_t held = 0;     // bytes of a line not yet ended
  bool skipping = false;    // in a line longer than the buffer
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(file, buffer.data() + held, buffer.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    const std::size_t end = held + static_cast<std::size_t>(got);
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (buffer[i] != '\n') continue;
      if (!skipping) parser.line(std::string_view(buffer.data() + start, i - start));
      skipping = false;
      start = i + 1;
    }
    held = end - start;
    if (held == buffer.size()) {  // no line end in the whole buffer
      skipping = true;
      held = 0;
    } else if (held > 0 && start > 0) {
      std::memmove(buffer.data(), buffer.data() + start, held);
    }
  }
  ::close(file);
  if (failed) return std::nullopt;
  if (held > 0 && !skipping) parser.line(std::string_view(buffer.data(), held));
  return parser.counts();
}

void InputLossCount::restart() {
  cellsTaken_ = 0;
  kernelLostSeen_ = 0;
  if (unresolved_ > 0) guessed_ = true;
  counted_ += unresolved_;
  unresolved_ = 0;
  publish();
}

// The loss is what the pool refused while full, plus what it held then and
// the reader never got: allocated, less what was read and what is in use now
// (events that came since the overflow are in both, so they cancel). The
// kernel's counts are totals since the pool was made, so one reading covers
// the overflows before it that couldn't be read.
void InputLossCount::overflowed(const std::optional<InputPoolCounts>& counts) {
  overflows_.fetch_add(1, std::memory_order_relaxed);
  if (!counts) {
    ++unresolved_;
    publish();
    return;
  }
  const std::uint32_t lost = counts->allocFailures + (counts->allocSuccess - counts->cellsInUse - cellsTaken_);
  const std::uint32_t added = lost - kernelLostSeen_;
  if (added < 0x80000000u) {  // a reading that lags the last one adds nothing
    kernelLostSeen_ = lost;
    counted_ += added;
  }
  unresolved_ = 0;
  publish();
}

void InputLossCount::failedWait() {
  overflows_.fetch_add(1, std::memory_order_relaxed);
  ++counted_;
  publish();
}

// Every overflow loses at least the event the full pool refused, so the
// reading that resolves a stand-in one never comes to less than it; the
// count still never goes down, as the engine takes it in differences.
void InputLossCount::publish() {
  published_ = std::max(published_, counted_ + unresolved_);
  const bool exact = unresolved_ == 0 && !guessed_;
  reading_.store(published_ << 1 | (exact ? 0 : inexactBit), std::memory_order_relaxed);
  if (publishHook_ != nullptr) (*publishHook_)();
}

std::uint32_t poolCellsOf(bool variable, std::uint32_t dataLength) {
  constexpr std::uint32_t cell = sizeof(snd_seq_event_t);
  return 1 + (variable ? (dataLength + cell - 1) / cell : 0);
}

}  // namespace korvane::midi::alsa
