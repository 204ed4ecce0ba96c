#pragma once
// The Routing screen's inspector: the selected route's settings as a grouped form
// (its ends and Enabled switch with the loop footer, channels, message groups,
// transpose and velocity scale, Delete Route), or an empty state when no route is
// selected. The form is built once and takes each route's values in place, with
// its controls' signals blocked; it writes the edited route into the model only
// when the user changes a control.

#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "engine/MessageModel.h"
#include "model/Records.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane {
class AppModel;
class EmptyState;
}  // namespace korvane

namespace korvane::routing {

class RoutingFactsCache;

class RouteInspector : public QWidget {
  Q_OBJECT
 public:
  RouteInspector(AppModel& model, RoutingFactsCache& facts, QWidget* parent = nullptr);

  bool showsForm() const;
  EmptyState* emptyState() const { return empty_; }

  QLabel* routeLabel() const { return routeLabel_; }
  QCheckBox* enabledBox() const { return enabled_; }
  QLabel* loopFooter() const { return loopFooter_; }
  QComboBox* listenOn() const { return listenOn_; }
  QComboBox* sendOn() const { return sendOn_; }
  QCheckBox* groupBox(MessageGroup group) const { return groups_[std::size_t(group)]; }
  QLabel* transposeLabel() const { return transposeValue_; }
  QToolButton* transposeDown() const { return transposeDown_; }
  QToolButton* transposeUp() const { return transposeUp_; }
  QLabel* velocityLabel() const { return velocityValue_; }
  QSlider* velocitySlider() const { return velocity_; }
  QPushButton* deleteButton() const { return delete_; }

  // The edits, as the controls run them.
  void setEnabledAction(bool on);
  void setChannelIn(std::optional<int> channel);
  void setChannelOut(std::optional<int> channel);
  void setTypeEnabled(MessageGroup group, bool on);
  void stepTranspose(int delta);
  void setVelocityFromSlider(double value);
  void deleteAction();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildForm();
  void addEndsSection(QVBoxLayout* form);
  void addChannelsSection(QVBoxLayout* form);
  void addGroupsSection(QVBoxLayout* form);
  void addTransformSection(QVBoxLayout* form);
  void addDeleteSection(QVBoxLayout* form);
  void refresh();
  // Replaces the shown route in the model's working routes; dropped when it is gone.
  void writeRoute(const std::function<void(Route&)>& edit);
  void syncChannel(QComboBox* box, const std::optional<int>& channel);
  void applyColours();

  AppModel& model_;
  RoutingFactsCache& facts_;
  QStackedWidget* stack_;
  EmptyState* empty_;
  std::optional<QUuid> shownID_;
  std::optional<Route> shownCopy_;  // the route as last shown, for an edit racing its removal

  QLabel* routeLabel_ = nullptr;
  QCheckBox* enabled_ = nullptr;
  QLabel* loopFooter_ = nullptr;
  QComboBox* listenOn_ = nullptr;
  QComboBox* sendOn_ = nullptr;
  std::array<QCheckBox*, messageGroupCount> groups_{};
  std::array<QLabel*, messageGroupCount> swatches_{};
  QLabel* transposeValue_ = nullptr;
  QToolButton* transposeDown_ = nullptr;
  QToolButton* transposeUp_ = nullptr;
  QLabel* velocityValue_ = nullptr;
  QSlider* velocity_ = nullptr;
  QPushButton* delete_ = nullptr;
  std::vector<QLabel*> secondaryLabels_;
};

}  // namespace korvane::routing
