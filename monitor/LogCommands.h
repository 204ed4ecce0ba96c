#pragma once
// The two log operations the Monitor view calls (Part 2.104): clearing and the
// CSV export. A seam so the screen can be built and tested before (and apart
// from) the model's implementation of them.

#include <QByteArray>

#include <functional>

namespace korvane {
class AppModel;
}

namespace korvane::monitor {

struct LogCommands {
  std::function<void()> clear;
  std::function<QByteArray()> exportCSV;
};

// AppModel.clearLog and AppModel.exportCSV.
LogCommands modelLogCommands(AppModel& model);

}  // namespace korvane::monitor
