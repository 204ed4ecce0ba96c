#pragma once
// The Routing screen's sidebar: the working routes, one row each, in list order.
// Selecting a row selects its route in the model; Delete and the row's context menu
// delete a route. Rows are rebuilt only when the list of routes changes; otherwise
// each row takes its new values in place.

#include <QUuid>
#include <QWidget>

#include <map>
#include <set>
#include <vector>

class QListWidget;
class QStackedWidget;

namespace korvane {
class AppModel;
class EmptyState;
}  // namespace korvane

namespace korvane::routing {

class RouteRow;
class RoutingFactsCache;

class RoutingSidebar : public QWidget {
  Q_OBJECT
  // Whether closing the main window leaves Korvane and its routes running (the main
  // window tells its panes); the empty list says how long routes run.
  Q_PROPERTY(bool keepsRunningWhenClosed READ keepsRunningWhenClosed WRITE setKeepsRunningWhenClosed)
 public:
  RoutingSidebar(AppModel& model, RoutingFactsCache& facts, QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  bool showsEmptyState() const;
  bool keepsRunningWhenClosed() const { return keepsRunningWhenClosed_; }
  void setKeepsRunningWhenClosed(bool keepsRunning);
  std::vector<RouteRow*> rows() const { return rows_; }

  void deleteSelectedRoute();
  void deleteRouteAction(QUuid id);
  // Space and Return in the list: the current route's switch, as if clicked.
  void toggleCurrentRoute();

 private:
  void refresh();
  void rebuild();
  void refreshValues();
  void refreshActivity();
  void refreshSelection();

  AppModel& model_;
  RoutingFactsCache& facts_;
  QStackedWidget* stack_;
  QListWidget* list_;
  EmptyState* empty_;
  std::vector<QUuid> ids_;
  std::vector<RouteRow*> rows_;
  std::multimap<QUuid, std::size_t> rowOfRoute_;  // the rows of each route
  std::set<QUuid> shownFlowing_;                  // the flowing routes the rows show
  bool keepsRunningWhenClosed_ = false;
};

}  // namespace korvane::routing
