/*
 * Pure helpers behind the mini monitor: which logged kinds count as recent, the newest-first
 * recent list (by a full walk, or kept up incrementally by RecentEntries from ids it has already
 * seen), the status, rate and value texts, and where the window opens.
 */
#include "menubar/MiniMonitorRules.h"

#include <QCoreApplication>

#include <algorithm>

#include "components/LogCellText.h"

namespace korvane::menubar {

namespace {
// Pixels kept between the window and the top and right edges of the available area.
constexpr int screenInset = 16;
}

bool showsAsRecent(MessageKind kind) { return kind != MessageKind::clock && kind != MessageKind::activeSensing; }

std::vector<LogEntry> recentEntries(const MonitorLog& log, std::size_t limit) {
  std::vector<LogEntry> kept;
  // Walks from newest to oldest and stops at limit kept entries; skipped kinds don't count toward
  // the limit.
  for (auto entry = log.rbegin(); entry != log.rend() && kept.size() < limit; ++entry)
    if (showsAsRecent(entry->kind)) kept.push_back(*entry);
  return kept;
}

bool RecentEntries::refresh(const MonitorLog& log) {
  // An empty log clears the list and resets newestSeen_ to -1; the result reports whether anything
  // was dropped.
  if (log.empty()) {
    const bool changed = !entries_.empty();
    entries_.clear();
    walked_ = true;
    newestSeen_ = -1;
    return changed;
  }
  const std::int64_t newest = log.back().id;
  // A log that was replaced by one with older ids is walked afresh.
  if (!walked_ || newest < newestSeen_) {
    std::vector<LogEntry> fresh = recentEntries(log, limit_);
    walked_ = true;
    newestSeen_ = newest;
    const bool changed = fresh != entries_;
    entries_ = std::move(fresh);
    return changed;
  }
  std::vector<LogEntry> fresh;
  // Only ids above newestSeen_ are new; the walk stops at the first entry already seen.
  for (auto entry = log.rbegin(); entry != log.rend() && entry->id > newestSeen_ && fresh.size() < limit_; ++entry)
    if (showsAsRecent(entry->kind)) fresh.push_back(*entry);
  // Earlier picks stay while the log still holds them (ids ascend, so the oldest
  // entry's id tells which were evicted or cleared).
  const std::int64_t oldest = log.front().id;
  for (const LogEntry& earlier : entries_) {
    if (fresh.size() >= limit_) break;
    // With limit 6, earlier picks 15…10 and new entries 17 and 16, the list becomes 17, 16, 15,
    // 14, 13, 12; if the log's oldest id were 14, then 13 and 12 would be dropped as well.
    if (earlier.id >= oldest && earlier.id <= newestSeen_) fresh.push_back(earlier);
  }
  newestSeen_ = newest;
  const bool changed = fresh != entries_;
  if (changed) entries_ = std::move(fresh);
  return changed;
}

QString recentValueText(const LogEntry& entry) { return valueCellText(entry); }

QString latestKindText(const std::map<std::int32_t, LogEntry>& latestBySource, std::int32_t uniqueID) {
  const auto found = latestBySource.find(uniqueID);
  return found == latestBySource.end() ? emDash() : kindText(found->second.kind);
}

QString statusText(bool paused) {
  return paused ? QCoreApplication::translate("MiniMonitorRules", "Paused")
                : QCoreApplication::translate("MiniMonitorRules", "Listening");
}

QString rateText(int messagesPerSecond) {
  return QCoreApplication::translate("MiniMonitorRules", "%1 msg/s")
      .arg(QString::asprintf("%lld", static_cast<long long>(messagesPerSecond)));
}

QString noInputsText() { return QCoreApplication::translate("MiniMonitorRules", "No MIDI inputs"); }
QString nothingYetText() { return QCoreApplication::translate("MiniMonitorRules", "Nothing yet"); }

QPoint miniMonitorPosition(const QRect& available, const QSize& size) {
  // right() is inclusive, hence the +1: available x 0…1919 with width 300 gives 1920 − 300 − 16 =
  // 1604; the clamp keeps x at the left edge when the area is narrower than the window.
  const int x = std::max(available.left(), available.right() + 1 - size.width() - screenInset);
  return {x, available.top() + screenInset};
}

}  // namespace korvane::menubar
