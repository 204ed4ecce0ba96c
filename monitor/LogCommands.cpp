/*
 * Binds both log commands to one AppModel by reference, so the model must outlive them.
 */
#include "monitor/LogCommands.h"

#include "model/AppModel.h"

namespace korvane::monitor {

LogCommands modelLogCommands(AppModel& model) {
  return {[&model] { model.clearLog(); }, [&model] { return model.exportCSV(); }};
}

}  // namespace korvane::monitor
