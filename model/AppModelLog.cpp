// Log operations, filter and CSV.
#include <algorithm>

#include "model/AppModel.h"
#include "model/AtomicWrite.h"
#include "model/LogExport.h"

namespace korvane {

// The scope is opened before any state changes. Pending appended and evicted counts and queued
// deliveries are dropped along with the rows, and the log is marked changed before logCleared is
// emitted.
void AppModel::clearLog() {
  LogChangeScope scope(*this);
  log_.clear();
  // Rows appended or evicted earlier in this scope are gone with the rest.
  logSignals_.appended = 0;
  logSignals_.evicted = 0;
  logSignals_.deliveries.clear();
  logSignals_.changed = true;
  emit logCleared();
  // No entry remains to be selected, and the dropped-message count also restarts from zero.
  setSelectedEntryID(std::nullopt);
  setDroppedMessages(0);
}

void AppModel::setLogCapacity(int requested) {
  // Out-of-range requests are clamped, not rejected: a request below minLogCapacity uses
  // minLogCapacity. The clamped value is the one stored in preferences.
  const int capacity = std::clamp(requested, Preferences::minLogCapacity, Preferences::maxLogCapacity);
  {
    // This block ends the scope before the preference is written. The rows removed when the
    // capacity shrinks are passed to noteLogChange.
    LogChangeScope scope(*this);
    log_.setCapacity(capacity);
    logSignals_.changed = true;
    noteLogChange(log_.trimToCapacity());
  }
  preferences_.setValue(Preferences::logCapacityKey, capacity);
}

// Builds a one-off filter from the caller's query and middle-C choice instead of monitorSearch_
// and the stored setting.
bool AppModel::passesFilter(const LogEntry& entry, const std::string& lowerQuery, bool middleCIsC4) const {
  LogFilter filter(lowerQuery, monitorFilter_, hideClock_, middleCIsC4 ? MiddleC::c4 : MiddleC::c3);
  return filter.passes(entry);
}

std::vector<LogEntry> AppModel::filteredEntries() const {
  LogFilter filter(monitorSearch_, monitorFilter_, hideClock_, middleCIsC4() ? MiddleC::c4 : MiddleC::c3);
  return filterLog(log_, filter);
}

// Yields positions in log_ that pass the current filter, rather than copies of the entries.
std::vector<std::size_t> AppModel::filteredIndexes() const {
  LogFilter filter(monitorSearch_, monitorFilter_, hideClock_, middleCIsC4() ? MiddleC::c4 : MiddleC::c3);
  return filterLogIndexes(log_, filter);
}

QByteArray AppModel::exportCSV() const {
  // The CSV text depends on the middle-C setting, so the same log can export differently.
  const std::string text = logCSV(log_, middleCIsC4() ? MiddleC::c4 : MiddleC::c3);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns writeAtomically's result, and any error text goes to the caller's error pointer.
bool AppModel::writeCSV(const QString& path, QString* error) const { return writeAtomically(path, exportCSV(), error); }

}  // namespace korvane
