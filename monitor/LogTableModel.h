#pragma once
// The rows of the log table: the monitor-log entries that pass the
// current filters, newest first, fed incrementally by the model's log signals.
//
// New entries are filtered as they arrive and inserted at the top; evicted ones
// leave from the bottom; the whole log is walked again only when a filter (or
// the middle-C naming the search reads) changes. The table never resets on a tick.

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/LogEntry.h"
#include "engine/MessageModel.h"
#include "model/LogExport.h"

namespace korvane {
class AppModel;
}

namespace korvane::monitor {

class LogTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit LogTableModel(AppModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The entry shown in a row; nullptr for a row out of range.
  const LogEntry* entryAt(int row) const;
  std::optional<std::int64_t> entryIDAt(int row) const;
  // The row showing that entry, or none when the filters hide it (or it is gone).
  std::optional<int> rowOfEntry(std::int64_t id) const;

  MiddleC middleC() const { return middleC_; }
  void setMiddleC(MiddleC middleC);

  // Filters the log again from scratch (the filters changed).
  void rebuild();

 signals:
  // The number of rows changed (the window subtitle and the placeholder follow it).
  void shownCountChanged();

 private:
  bool passes(const LogEntry& entry) const;
  void readFilter();
  void syncWithLog();
  void handleCleared();
  void handleDeliveryChanged(qint64 entryID, int hitIndex);
  int rowForPosition(std::size_t position) const { return static_cast<int>(ids_.size() - 1 - position); }

  AppModel& model_;
  MiddleC middleC_ = MiddleC::c4;
  // The shown entries' ids, oldest first: row r shows ids_[size - 1 - r].
  std::deque<std::int64_t> ids_;
  // The newest entry id already looked at (shown or not); -1 before any.
  std::int64_t lastSeenID_ = -1;

  // The model's filter as last read; passes() caches names, hence mutable.
  mutable std::optional<LogFilter> filter_;
};

}  // namespace korvane::monitor
