/*
 * Filters a monitor log for the log table and writes it out as CSV. LogFilter lower-cases the
 * trimmed query once when it is built. passes() checks clock hiding first, then the group, then
 * the text. The text check tries the source name (cached), the kind's display name, the detail
 * text and the routed-to text, and stops at the first match. filterLog and filterLogIndexes walk
 * the log from its end, so results come newest first. logCSV writes the header, then one line per
 * entry through appendCSVLine, which quotes fields with appendCSVField.
 */
#include "model/LogExport.h"

#include <QString>
#include <algorithm>
#include <array>

#include "engine/MessageDecoder.h"
#include "engine/TextForms.h"

namespace korvane {
namespace {

// True when every byte is below 0x80; an empty text counts as ASCII.
bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void lowerASCIIInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Built once, on first use, for every message kind and indexed by the kind's numeric value, so no
// entry needs its kind name lower-cased again.
const std::array<std::string, messageKindCount>& lowercasedDisplayNames() {
  static const auto names = [] {
    std::array<std::string, messageKindCount> list;
    for (auto kind : allMessageKinds) list[static_cast<std::size_t>(kind)] = lowercased(displayName(kind));
    return list;
  }();
  return names;
}

}  // namespace

// ASCII text is lowered byte by byte; any other text goes through QString::toLower and back to
// UTF-8.
std::string lowercased(std::string_view text) {
  if (isASCII(text)) {
    std::string lower(text);
    lowerASCIIInPlace(lower);
    return lower;
  }
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// ---- Filter ----------------------------------------------------------------

LogFilter::LogFilter(std::string_view search, std::optional<MessageGroup> group, bool hideClock, MiddleC middleC)
    : query_(lowercased(trimBlanks(search))), group_(group), hideClock_(hideClock), middleC_(middleC) {}

// A linear search over at most 64 remembered names; once the cache is full, new names are still
// checked but not stored.
bool LogFilter::nameContains(const SharedText& name) {
  const std::string& text = name.str();
  for (const auto& [cached, contains] : nameCache_) {
    if (cached == text) return contains;
  }
  const bool contains = lowercased(text).find(query_) != std::string::npos;
  if (nameCache_.size() < 64) nameCache_.emplace_back(text, contains);
  return contains;
}

bool LogFilter::textMatches(const LogEntry& entry) {
  if (nameContains(entry.sourceName)) return true;
  if (lowercasedDisplayNames()[static_cast<std::size_t>(entry.kind)].find(query_) != std::string::npos) return true;
  // Detail texts hold no cased letters outside ASCII (♯, ·, −, ± and digits
  // only), so lower-casing their ASCII letters is the whole lower-casing.
  scratch_ = detailText(entry, middleC_);
  lowerASCIIInPlace(scratch_);
  if (scratch_.find(query_) != std::string::npos) return true;
  // The routed-to text is built only when the entry has hits.
  if (entry.routedTo.empty()) return false;
  return lowercased(routedToText(entry)).find(query_) != std::string::npos;
}

bool LogFilter::passes(const LogEntry& entry) {
  // Active sensing is hidden along with clock.
  if (hideClock_ && (entry.kind == MessageKind::clock || entry.kind == MessageKind::activeSensing)) return false;
  if (group_ && groupOf(entry.kind) != *group_) return false;
  // An empty query lets through every entry that passed the clock and group checks.
  if (!query_.empty() && !textMatches(entry)) return false;
  return true;
}

std::vector<std::size_t> filterLogIndexes(const MonitorLog& log, LogFilter& filter) {
  std::vector<std::size_t> kept;
  // At most 4096 slots are reserved; past that the vector grows as needed.
  kept.reserve(std::min<std::size_t>(log.size(), 4096));
  // `i-- > 0` counts down without unsigned wrap-around: a size of 3 visits 2, 1, 0, and a size of
  // 0 visits nothing.
  for (std::size_t i = log.size(); i-- > 0;) {
    if (filter.passes(log[i])) kept.push_back(i);
  }
  return kept;
}

std::vector<LogEntry> filterLog(const MonitorLog& log, LogFilter& filter) {
  std::vector<LogEntry> kept;
  kept.reserve(std::min<std::size_t>(log.size(), 4096));
  for (std::size_t i = log.size(); i-- > 0;) {
    if (filter.passes(log[i])) kept.push_back(log[i]);
  }
  return kept;
}

// ---- CSV -------------------------------------------------------------------

std::string csvStatusText(const RouteHit::Delivery& delivery) {
  using Case = RouteHit::Delivery::Case;
  switch (delivery.kind) {
    case Case::accepted: return "sent";
    case Case::awaitingBus: return "checking bus";
    case Case::seenOnBus: return "seen on bus";
    case Case::notSeenOnBus: return "not seen on bus";
    case Case::offline: return "offline, not sent";
    case Case::heldBySysEx: return "waiting for sysex";
    case Case::failed: return "failed " + std::to_string(delivery.status);
  }
  // Reached only for a value outside the listed cases, and gives an empty status.
  return {};
}

std::string csvRoutedTo(const LogEntry& entry) {
  std::string text;
  for (std::size_t i = 0; i < entry.routedTo.size(); ++i) {
    const RouteHit& hit = entry.routedTo[i];
    if (i > 0) text += "; ";
    text += hit.output.str();
    text += " (";
    text += csvStatusText(hit.delivery);
    text += ')';
  }
  return text;
}

std::string csvValue(const LogEntry& entry) {
  switch (entry.kind) {
    case MessageKind::noteOn:
    case MessageKind::noteOff:
    case MessageKind::polyPressure:
    case MessageKind::controlChange: return std::to_string(entry.data2);
    case MessageKind::programChange:
    case MessageKind::channelPressure: return std::to_string(entry.data1);
    default: return "\u2014";
  }
}

void appendCSVField(std::string& out, std::string_view field) {
  // A carriage return is quoted like a line feed: readers take either for the end of a record.
  if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // Each double quote is doubled inside the quoted field, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendCSVLine(std::string& out, const LogEntry& entry, MiddleC middleC) {
  appendCSVField(out, elapsedText(entry.time));
  out += ',';
  appendCSVField(out, entry.sourceName.str());
  out += ',';
  // The channel number needs no quoting; the field is left empty when the entry has no channel.
  if (entry.channel) out += std::to_string(*entry.channel);
  out += ',';
  appendCSVField(out, displayName(entry.kind));
  out += ',';
  appendCSVField(out, detailText(entry, middleC));
  out += ',';
  appendCSVField(out, csvValue(entry));
  out += ',';
  // Without routing the field stays empty, but its comma keeps every line at eight fields.
  if (!entry.routedTo.empty()) appendCSVField(out, csvRoutedTo(entry));
  out += ',';
  appendCSVField(out, hexText(entry.bytes.span()));
}

std::string logCSV(const MonitorLog& log, MiddleC middleC) {
  std::string out;
  // About 96 bytes per line are reserved up front.
  out.reserve(csvHeader.size() + log.size() * 96);
  out += csvHeader;
  for (const LogEntry& entry : log) {
    // The line feed goes before each line, so there is no final line feed and an empty log gives
    // only the header.
    out += '\n';
    appendCSVLine(out, entry, middleC);
  }
  return out;
}

}  // namespace korvane
