#pragma once
// The sent log as a list model that follows the model's sent log incrementally:
// new entries go in at the top and the oldest drop off the bottom, so a message
// sent touches a row or two, never the whole list. Newest first, as the model keeps it.

#include <QAbstractListModel>

#include <deque>

#include "model/Records.h"

namespace korvane {
class AppModel;
}

namespace korvane::send {

// The row texts of one entry.
QString sentKindText(const SentEntry& entry);
QString sentTimeText(const SentEntry& entry);
QString sentBytesText(const SentEntry& entry);

class SentLogModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit SentLogModel(AppModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const SentEntry* entry(int row) const;

  // Counts of what the last updates did, for tests and benchmarks.
  int resets() const { return resets_; }

 private:
  void follow();

  AppModel& model_;
  std::deque<SentEntry> rows_;
  int resets_ = 0;
};

}  // namespace korvane::send
