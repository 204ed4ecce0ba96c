#pragma once
// The per-mode panes the main window frame hosts (Part 3.103): sidebar, detail and
// inspector of the Monitor, Send and Routing screens. The screens come in later
// issues; until then each pane shows a placeholder in the empty-state style.

#include "model/Records.h"

#include <QWidget>

namespace korvane {

class AppModel;
class Preferences;

struct ModePanes {
  QWidget* sidebar = nullptr;
  QWidget* detail = nullptr;
  QWidget* inspector = nullptr;
};

ModePanes makeModePanes(AppMode mode, AppModel& model, Preferences& preferences);

}  // namespace korvane
