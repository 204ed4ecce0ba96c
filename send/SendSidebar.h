#pragma once
// The Send screen's sidebar: the outputs under "Destination", each with its kind's
// symbol in the accent colour; selecting one makes it the Send destination.
// "No MIDI Outputs" while there are none.

#include <QWidget>

#include <cstdint>
#include <vector>

class QListWidget;
class QStackedWidget;

namespace korvane {
class AppModel;
class EmptyState;
}  // namespace korvane

namespace korvane::send {

class SendSidebar : public QWidget {
  Q_OBJECT
 public:
  explicit SendSidebar(AppModel& model, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  bool showsEmptyState() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refreshSelection();

  AppModel& model_;
  QListWidget* list_;
  EmptyState* empty_;
  QStackedWidget* stack_;
  std::vector<std::int32_t> rowIDs_;
};

}  // namespace korvane::send
