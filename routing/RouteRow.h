#pragma once
// One row of the route list: its status dot, the route's stored names over its
// caption, and the "Enable route" checkbox. The dot and texts are painted; the row
// takes new values in place and writes to the model only when its checkbox is used.

#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include "components/SelectableRow.h"

#include "model/Records.h"
#include "routing/RouteRowRules.h"

class QCheckBox;

namespace korvane {
class AppModel;
}

namespace korvane::routing {

class StatusDot : public QWidget {
  Q_OBJECT
 public:
  explicit StatusDot(QWidget* parent = nullptr);
  void setState(const QColor& colour, bool flowing);
  bool isFlowing() const { return flowing_; }
  QColor color() const { return colour_; }
  QSize sizeHint() const override { return {12, 12}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  bool flowing_ = false;
  double level_ = 0;
  QVariantAnimation animation_;
};

class RouteRow : public QWidget, public SelectableRow {
  Q_OBJECT
 public:
  RouteRow(AppModel& model, QUuid routeID, QWidget* parent = nullptr);

  QUuid routeID() const { return id_; }
  // `summary` is AppModel::routeSummary(route), made once per change of the routes.
  void setRoute(const Route& route, RouteStatus status, const QString& summary, bool flowing);
  // Between changes of the routes, only whether messages go through the route changes.
  void setFlowing(bool flowing);
  QString title() const { return title_; }
  RowCaption caption() const { return caption_; }
  QCheckBox* enabledBox() const { return enabled_; }
  StatusDot* dot() const { return dot_; }
  QSize sizeHint() const override;
  void setRowSelected(bool selected) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setEnabledAction(bool on);

  AppModel& model_;
  QUuid id_;
  StatusDot* dot_;
  QCheckBox* enabled_;
  QString title_;
  RowCaption caption_;
  RouteStatus status_ = RouteStatus::active;
  bool routeEnabled_ = true;
  bool selected_ = false;
};

}  // namespace korvane::routing
