/*
 * Mirrors the model's sent log, newest first, as a list model. The constructor copies the log and
 * subscribes to sentLogChanged. follow() then compares the log with the held rows by ID: it
 * removes rows off the bottom and inserts new ones at the top, or resets when the two no longer
 * line up. data() returns one text joining kind, detail and hex bytes for both the display and
 * accessibility roles.
 */
#include "send/SentLogModel.h"

#include "engine/TextForms.h"
#include "model/AppModel.h"

namespace korvane::send {

QString sentKindText(const SentEntry& entry) {
  const std::string_view name = displayName(entry.kind);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString sentTimeText(const SentEntry& entry) { return QString::fromStdString(elapsedText(entry.time)); }

QString sentBytesText(const SentEntry& entry) { return QString::fromStdString(hexText(entry.bytes)); }

SentLogModel::SentLogModel(AppModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
  const auto& log = model_.sentLog();
  rows_.assign(log.begin(), log.end());
  connect(&model_, &AppModel::sentLogChanged, this, &SentLogModel::follow);
}

int SentLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const SentEntry* SentLogModel::entry(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

QVariant SentLogModel::data(const QModelIndex& index, int role) const {
  const SentEntry* shown = entry(index.row());
  if (shown == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    return tr("%1, %2, %3", "a sent message's kind, detail and bytes")
        .arg(sentKindText(*shown), QString::fromStdString(shown->detail), sentBytesText(*shown));
  }
  return {};
}

// Example: rows with IDs 5,4,3 and a log of 7,6,5,4 give top 5, added 2 and kept 2; log IDs 5,4
// match rows 0 and 1, so row 2 is removed and two rows go in at 0. With no rows, top is -1 and
// every entry counts as added.
void SentLogModel::follow() {
  const auto& log = model_.sentLog();
  // Entries are newest first with rising IDs: the new ones are those above our top row.
  const std::int64_t top = rows_.empty() ? -1 : rows_.front().id;
  std::size_t added = 0;
  while (added < log.size() && log[added].id > top) ++added;
  const std::size_t kept = log.size() - added;
  // What is left below the new rows must be our rows from the top, in order;
  // anything else (a clear, a replaced log) starts the list over.
  bool matches = kept <= rows_.size();
  for (std::size_t i = 0; matches && i < kept; ++i) matches = log[added + i].id == rows_[i].id;
  if (!matches) {
    beginResetModel();
    rows_.assign(log.begin(), log.end());
    endResetModel();
    ++resets_;
    return;
  }
  // Removing before inserting keeps each notified row range true to the rows as they stand at that
  // step.
  if (kept < rows_.size()) {
    beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(rows_.size()) - 1);
    rows_.resize(kept);
    endRemoveRows();
  }
  if (added > 0) {
    beginInsertRows({}, 0, static_cast<int>(added) - 1);
    rows_.insert(rows_.begin(), log.begin(), log.begin() + static_cast<std::ptrdiff_t>(added));
    endInsertRows();
  }
}

}  // namespace korvane::send
