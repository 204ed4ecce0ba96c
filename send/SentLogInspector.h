#pragma once
// The Send screen's inspector: "Sent" with a Clear link over the messages sent,
// newest first, each with its kind, time, detail and raw bytes; "Nothing sent yet"
// while the log is empty.

#include <QWidget>

class QListView;
class QStackedWidget;

namespace korvane {
class AppModel;
class EmptyState;
class LinkButton;
}  // namespace korvane

namespace korvane::send {

class SentLogModel;

class SentLogInspector : public QWidget {
  Q_OBJECT
 public:
  explicit SentLogInspector(AppModel& model, QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  SentLogModel* rows() const { return rows_; }
  LinkButton* clearButton() const { return clear_; }
  EmptyState* emptyState() const { return empty_; }
  bool showsEmptyState() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  SentLogModel* rows_;
  QListView* list_;
  LinkButton* clear_;
  EmptyState* empty_;
  QStackedWidget* stack_;
  QObject* delegate_ = nullptr;  // the rows' delegate, which keeps each entry's laid-out texts
};

}  // namespace korvane::send
