/*
 * Keeps the log table's rows as a list of entry ids that pass the model's filter, held oldest
 * first and shown newest first. The model's log signals drive small updates: appends, evictions
 * and other log changes go through syncWithLog, which removes ids at the bottom and inserts new
 * ones at the top. A clear removes every row. A change of filter, search or clock hiding rebuilds
 * the whole list with a reset. Cell text is looked up by id in the model's log on each data()
 * call, so rows hold no copies of entries.
 */
#include "monitor/LogTableModel.h"

#include <QFontDatabase>
#include <QString>

#include <algorithm>

#include "engine/MessageDecoder.h"
#include "engine/TextForms.h"
#include "model/AppModel.h"
#include "monitor/LogCellRules.h"

namespace korvane::monitor {

LogTableModel::LogTableModel(AppModel& model, QObject* parent) : QAbstractTableModel(parent), model_(model) {
  // The naming of middle C starts from the model's setting; after that only setMiddleC changes it,
  // since no signal here follows that setting.
  middleC_ = model_.middleCIsC4() ? MiddleC::c4 : MiddleC::c3;
  readFilter();
  // Appends, evictions and other log changes all take the incremental path; only a clear and the
  // filter settings have their own handlers.
  connect(&model_, &AppModel::entriesAppended, this, &LogTableModel::syncWithLog);
  connect(&model_, &AppModel::entriesEvicted, this, &LogTableModel::syncWithLog);
  connect(&model_, &AppModel::logChanged, this, &LogTableModel::syncWithLog);
  connect(&model_, &AppModel::logCleared, this, &LogTableModel::handleCleared);
  connect(&model_, &AppModel::hitDeliveryChanged, this, &LogTableModel::handleDeliveryChanged);
  connect(&model_, &AppModel::monitorFilterChanged, this, &LogTableModel::rebuild);
  connect(&model_, &AppModel::hideClockChanged, this, &LogTableModel::rebuild);
  connect(&model_, &AppModel::monitorSearchChanged, this, &LogTableModel::rebuild);
  // The first fill walks the whole log and sets lastSeenID_ to its newest id.
  rebuild();
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows: a valid parent gets zero, as QAbstractTableModel expects.
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : logColumnCount; }

namespace {

// The first log position whose id is above `id` (the log is in ascending id order).
std::size_t firstPositionAfter(const MonitorLog& log, std::int64_t id) {
  // This is an upper bound over the ids. With ids 3, 5, 8 and id 5: middle 1 holds 5, so low
  // becomes 2; middle 2 holds 8, so high becomes 2; the result is 2. With id 9 the result is 3,
  // the size.
  std::size_t low = 0;
  std::size_t high = log.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (log[middle].id <= id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

const LogEntry* findInLog(const MonitorLog& log, std::int64_t id) {
  // Searching after id - 1 gives the first position whose id is at least `id`, and only an exact
  // match counts. With ids 3, 5, 8 and id 4, position 1 holds 5, so the result is nullptr.
  const std::size_t position = firstPositionAfter(log, id - 1);
  return position < log.size() && log[position].id == id ? &log[position] : nullptr;
}

}  // namespace

const LogEntry* LogTableModel::entryAt(int row) const {
  if (row < 0 || row >= static_cast<int>(ids_.size())) return nullptr;
  // Rows count down from the newest. With ids_ = 2, 4, 7, row 0 looks up 7 and row 2 looks up 2.
  // An id whose entry has left the log gives nullptr.
  return findInLog(model_.log(), ids_[ids_.size() - 1 - static_cast<std::size_t>(row)]);
}

std::optional<std::int64_t> LogTableModel::entryIDAt(int row) const {
  if (row < 0 || row >= static_cast<int>(ids_.size())) return std::nullopt;
  return ids_[ids_.size() - 1 - static_cast<std::size_t>(row)];
}

std::optional<int> LogTableModel::rowOfEntry(std::int64_t id) const {
  // ids_ is ascending, so a binary search finds the position; rowForPosition then turns it into a
  // row counted from the newest end.
  const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (found == ids_.end() || *found != id) return std::nullopt;
  return rowForPosition(static_cast<std::size_t>(found - ids_.begin()));
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const LogEntry* entry = entryAt(index.row());
  if (!entry) return {};
  const auto column = static_cast<LogColumn>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case LogColumn::time: return timeCellText(*entry);
        case LogColumn::source: return QString::fromStdString(entry->sourceName.str());
        case LogColumn::channel: return channelCellText(*entry);
        case LogColumn::type: return kindText(entry->kind);
        case LogColumn::data: return QString::fromStdString(detailText(*entry, middleC_));
        case LogColumn::value: return valueCellText(*entry);
        case LogColumn::routedTo:
          // An entry routed nowhere shows the em dash instead of an empty cell.
          return entry->routedTo.empty() ? emDash() : QString::fromStdString(routedToText(*entry));
        case LogColumn::raw: return rawCellText(*entry);
      }
      return {};
    case Qt::ToolTipRole:
      // Only a routed entry's Routed to cell has a tooltip.
      if (column == LogColumn::routedTo && !entry->routedTo.empty()) return routedToTooltip(*entry);
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= logColumnCount) return {};
  return columnTitle(static_cast<LogColumn>(section));
}

void LogTableModel::setMiddleC(MiddleC middleC) {
  if (middleC_ == middleC) return;
  middleC_ = middleC;
  // The filter is read again because its search matches the detail text written in the new naming.
  readFilter();
  // The search reads the detail text, so the rows may change; the Data column does.
  if (!filter_->query().empty()) {
    rebuild();
  } else if (!ids_.empty()) {
    const int column = static_cast<int>(LogColumn::data);
    emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
  }
}

void LogTableModel::readFilter() {
  // The cached filter is replaced by one built from the model's current search, filter and
  // hide-clock settings plus this model's middle-C naming; passes() uses it until the next read.
  filter_.emplace(model_.monitorSearch(), model_.monitorFilter(), model_.hideClock(), middleC_);
}

// The constructor reads the filter before any call, so filter_ is always engaged here.
bool LogTableModel::passes(const LogEntry& entry) const { return filter_->passes(entry); }

void LogTableModel::rebuild() {
  readFilter();
  const auto& log = model_.log();
  const auto before = ids_.size();
  // This is a reset rather than row signals. The view drops its selection and picks the stored
  // entry again on modelReset.
  beginResetModel();
  ids_.clear();
  for (std::size_t position = 0; position < log.size(); ++position) {
    if (passes(log[position])) ids_.push_back(log[position].id);
  }
  // With an empty log, lastSeenID_ stays as it was, so syncWithLog later treats only ids above it
  // as new.
  lastSeenID_ = log.empty() ? lastSeenID_ : log[log.size() - 1].id;
  endResetModel();
  // Only a change in the count is signalled, not a change in which entries are shown.
  if (before != ids_.size()) emit shownCountChanged();
}

void LogTableModel::syncWithLog() {
  const auto& log = model_.log();
  const auto before = ids_.size();

  // Evicted entries are the oldest: they leave from the bottom of the table.
  const std::int64_t frontID = log.empty() ? lastSeenID_ + 1 : log[0].id;
  // Shown ids below the log's first id have been evicted; with an empty log, every shown id counts
  // as evicted. For example, ids_ 2, 4, 7 with front id 5 gives two evicted ids, so rows 1 and 2
  // are removed.
  const auto firstKept = std::lower_bound(ids_.begin(), ids_.end(), frontID);
  if (const auto evicted = static_cast<int>(firstKept - ids_.begin()); evicted > 0) {
    const int rows = static_cast<int>(ids_.size());
    // The oldest ids sit at the front of ids_ but in the bottom rows, so the last `evicted` rows
    // go.
    beginRemoveRows({}, rows - evicted, rows - 1);
    ids_.erase(ids_.begin(), firstKept);
    endRemoveRows();
  }

  // New entries are those after the newest one looked at; they go in at the top.
  if (!log.empty() && log[log.size() - 1].id > lastSeenID_) {
    std::vector<std::int64_t> added;
    // Only entries past lastSeenID_ are tested, so on this path each entry goes through the filter
    // once.
    for (std::size_t position = firstPositionAfter(log, lastSeenID_); position < log.size(); ++position) {
      if (passes(log[position])) added.push_back(log[position].id);
    }
    // lastSeenID_ moves to the newest id even when nothing passes, so rejected entries are not
    // tested again on the next tick.
    lastSeenID_ = log[log.size() - 1].id;
    if (!added.empty()) {
      // The added ids become rows 0 to n-1; for example, three added ids take rows 0, 1 and 2 and
      // push the older rows down.
      beginInsertRows({}, 0, static_cast<int>(added.size()) - 1);
      // Appending keeps ids_ ascending, since every added id is above the old lastSeenID_ and so
      // above every shown id.
      ids_.insert(ids_.end(), added.begin(), added.end());
      endInsertRows();
    }
  }
  if (before != ids_.size()) emit shownCountChanged();
}

void LogTableModel::handleCleared() {
  if (ids_.empty()) return;
  // lastSeenID_ is left as it was, so later entries show only if their ids are above it.
  beginRemoveRows({}, 0, static_cast<int>(ids_.size()) - 1);
  ids_.clear();
  endRemoveRows();
  emit shownCountChanged();
}

void LogTableModel::handleDeliveryChanged(qint64 entryID, int /*hitIndex*/) {
  // Only the Routed to cell of that one row is repainted. An entry the filters hide, or one
  // already gone, changes nothing.
  const auto row = rowOfEntry(entryID);
  if (!row) return;
  const QModelIndex cell = index(*row, static_cast<int>(LogColumn::routedTo));
  emit dataChanged(cell, cell);
}

}  // namespace korvane::monitor
