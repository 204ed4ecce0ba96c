#pragma once
// The per-mode panes the main window frame hosts: sidebar, detail and inspector of
// the Monitor, Send and Routing screens, and the detail's toolbar controls.
// A detail with a QString property "subtitle" (with a notify signal) gives the
// window its subtitle while its mode is shown.

#include "model/Records.h"

#include <QWidget>

#include <functional>

namespace korvane {

class AppModel;
class Preferences;

struct ModePanes {
  QWidget* sidebar = nullptr;
  QWidget* detail = nullptr;
  QWidget* inspector = nullptr;
  QWidget* toolbarControls = nullptr;  // at the toolbar's trailing end while the mode is shown
  // The page width its main content needs to show whole in a page of a height, with the
  // room there is (the side panes fold away for it); none where any width does.
  std::function<int(int height, int room)> widthForHeight;
};

ModePanes makeModePanes(AppMode mode, AppModel& model, Preferences& preferences);

}  // namespace korvane
