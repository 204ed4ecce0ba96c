#pragma once
// The pieces that work on log entries alone: the filter
// predicate of the log table (clock hiding, group, text search) and the CSV
// export. The model's operations (AppModelLog.cpp) put them together.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LogEntry.h"
#include "engine/MessageModel.h"
#include "model/MonitorLog.h"

namespace korvane {

// Lower-cases a text: ASCII at once, anything else by Unicode rules.
std::string lowercased(std::string_view text);

// The filter of `AppModel.filteredEntries`. Build once per call; `passes`
// is then cheap per entry (it caches the lower-cased names it has seen).
class LogFilter {
 public:
  LogFilter(std::string_view search, std::optional<MessageGroup> group, bool hideClock, MiddleC middleC);

  // The query as searched: blanks trimmed from both ends, lower-cased.
  const std::string& query() const { return query_; }
  bool passes(const LogEntry& entry);

 private:
  bool textMatches(const LogEntry& entry);
  bool nameContains(const SharedText& name);

  std::string query_;
  std::optional<MessageGroup> group_;
  bool hideClock_ = false;
  MiddleC middleC_ = MiddleC::c4;
  std::vector<std::pair<std::string, bool>> nameCache_;  // name → contains the query
  std::string scratch_;
};

// Every entry of the log that passes, newest first (room for at most 4096 reserved up front).
std::vector<LogEntry> filterLog(const MonitorLog& log, LogFilter& filter);
// The same selection as indexes into the log (oldest-first positions), newest first.
std::vector<std::size_t> filterLogIndexes(const MonitorLog& log, LogFilter& filter);

// ---- CSV ----
inline constexpr std::string_view csvHeader = "time,source,channel,type,data,value,routed_to,raw";

// "sent", "checking bus", "seen on bus", "not seen on bus", "offline, not sent", "failed -10831".
std::string csvStatusText(const RouteHit::Delivery& delivery);
// "Out A (sent); Out B (offline, not sent)", empty without hits.
std::string csvRoutedTo(const LogEntry& entry);
// data2, data1 or "—" by kind.
std::string csvValue(const LogEntry& entry);
// Appends a field, quoted when it holds a comma, a double quote, a line feed or a carriage return.
void appendCSVField(std::string& out, std::string_view field);
// Appends one entry's line (no line feed).
void appendCSVLine(std::string& out, const LogEntry& entry, MiddleC middleC);
// The header and one line per entry, oldest first, joined by line feeds, no final line feed.
std::string logCSV(const MonitorLog& log, MiddleC middleC);

}  // namespace korvane
