/*
 * Works out how far the mode picker must move to sit on the window's centre line. The functions in
 * centering turn the window width and the picker item's middle into a rounded, clamped target, and
 * a shift into two spacer widths. ModePickerCentering holds the shift and compact flag, signals
 * changes, and runs the recenter callback twice per request: on the next loop turn and after a
 * settle delay. recenterModePicker is such a callback for a QMainWindow.
 */
#include "app/ModePickerCentering.h"

#include "app/ModePicker.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

#include <cmath>

namespace korvane {

namespace centering {

double limit(bool compact) { return compact ? 0.0 : 100.0; }

double target(double windowWidth, double itemMidX, bool compact) {
  const double bound = limit(compact);
  // std::round rounds halves away from zero.
  return std::clamp(std::round(windowWidth * 0.5 - itemMidX), -bound, bound);
}

bool shouldStore(double storedShift, double newTarget) { return std::abs(storedShift - newTarget) >= 1; }

Spacers spacers(double shift, bool compact) {
  const double bound = limit(compact);
  const double s = std::isnan(shift) ? 0.0 : std::clamp(shift, -bound, bound);
  // For example, shift 150 in regular width is clamped to 100, giving spacers of 200 and 0.
  return {bound + s, bound - s};
}

}  // namespace centering

ModePickerCentering::ModePickerCentering(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(settleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, &ModePickerCentering::runRecenter);
}

ModePickerCentering& ModePickerCentering::shared() {
  static ModePickerCentering* instance = new ModePickerCentering();
  return *instance;
}

void ModePickerCentering::setShift(double shift) {
  if (shift == shift_ && !std::isnan(shift)) return;
  shift_ = shift;
  emit shiftChanged(shift);
}

void ModePickerCentering::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  emit compactChanged(compact);
}

void ModePickerCentering::updateCompact(double width) {
  // Between 720 and 780 the flag keeps its state, so a width hovering near one threshold doesn't
  // flip it back and forth.
  if (!compact_ && width < 720) setCompact(true);
  else if (compact_ && width > 780) setCompact(false);
}

void ModePickerCentering::scheduleRecenter() {
  // The zero-delay call recentres once the pending events are handled; restarting settle_ pushes
  // the second run to 350 ms after the latest request.
  QTimer::singleShot(0, this, &ModePickerCentering::runRecenter);
  // A newer request replaces the older delayed one.
  settle_.start();
}

void ModePickerCentering::runRecenter() {
  // Does nothing until a window assigns recenter.
  if (recenter) recenter();
}

namespace {
bool holdsSegmentedControl(const QWidget* widget) {
  if (qobject_cast<const SegmentedControl*>(widget)) return true;
  for (const QObject* child : widget->children())
    if (const auto* childWidget = qobject_cast<const QWidget*>(child); childWidget && holdsSegmentedControl(childWidget))
      return true;
  return false;
}
}  // namespace

void recenterModePicker(QMainWindow* window, ModePickerCentering& centering) {
  if (!window) return;
  const auto toolbars = window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (toolbars.isEmpty()) return;
  QWidget* itemView = nullptr;
  for (QToolBar* toolbar : toolbars) {
    for (QAction* action : toolbar->actions()) {
      QWidget* view = toolbar->widgetForAction(action);
      if (view && holdsSegmentedControl(view)) {
        itemView = view;
        break;
      }
    }
    if (itemView) break;
  }
  // The item must be in this very window, because mapTo needs its target to be an ancestor.
  if (!itemView || itemView->window() != window) return;
  const double midX = itemView->mapTo(window, QPointF(itemView->width() / 2.0, 0)).x();
  const double newTarget = centering::target(window->width(), midX, centering.isCompact());
  if (centering::shouldStore(centering.shift(), newTarget)) centering.setShift(newTarget);
}

}  // namespace korvane
