#pragma once
// Pure rules of the mini monitor (and the inputs list it shares with the tray
// window): the recent entries, their value column, the status texts and where the
// window opens.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "components/LogCellText.h"  // the kind column's text, as the log table shows it
#include "engine/LogEntry.h"
#include "model/MonitorLog.h"

namespace korvane::menubar {

inline constexpr std::size_t recentLimit = 6;
inline constexpr int miniMonitorWidth = 300;

// Clock and active sensing never show under "Recent".
bool showsAsRecent(MessageKind kind);

// The newest entries other than clock and active sensing, newest first, at most
// `limit`: a walk from the log's newest end that stops once `limit` are kept.
std::vector<LogEntry> recentEntries(const MonitorLog& log, std::size_t limit = recentLimit);

// The same list, kept up to date tick by tick: each refresh walks only the entries
// appended since the last one (and stops early once the list is full), then keeps
// the earlier picks that are still in the log. A burst of clock messages therefore
// costs the burst, never the whole log.
class RecentEntries {
 public:
  explicit RecentEntries(std::size_t limit = recentLimit) : limit_(limit) {}
  // True when the list changed.
  bool refresh(const MonitorLog& log);
  const std::vector<LogEntry>& entries() const { return entries_; }

 private:
  std::size_t limit_;
  std::vector<LogEntry> entries_;
  std::int64_t newestSeen_ = -1;  // id of the newest entry already walked
  bool walked_ = false;
};

// The log table's value column: data 2 for note on/off, poly pressure and controllers,
// data 1 for program change and channel pressure, "—" for every other kind.
QString recentValueText(const LogEntry& entry);
// The kind of an input's latest entry, or "—" when it has none.
QString latestKindText(const std::map<std::int32_t, LogEntry>& latestBySource, std::int32_t uniqueID);

QString statusText(bool paused);
// "%lld msg/s".
QString rateText(int messagesPerSecond);
QString noInputsText();
QString nothingYetText();

// The window's top-left corner: the top trailing corner of the available area, inset.
QPoint miniMonitorPosition(const QRect& available, const QSize& size);

}  // namespace korvane::menubar
