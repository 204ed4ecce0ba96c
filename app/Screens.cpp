#include "app/Screens.h"

#include "components/EmptyState.h"
#include "monitor/MonitorInspector.h"
#include "monitor/MonitorSidebar.h"
#include "monitor/MonitorView.h"
#include "send/SendSidebar.h"
#include "send/SendView.h"
#include "send/SentLogInspector.h"

namespace korvane {

namespace {
QWidget* placeholder(const QString& title, const QString& symbol, const QString& description) {
  return new EmptyState(title, symbol, description);
}
}  // namespace

ModePanes makeModePanes(AppMode mode, AppModel& model, Preferences&) {
  // Seam: replace each placeholder with the screen's view as the screens land
  // (SendSidebar/SendView/SentLogInspector, RoutingSidebar/RoutingView/RouteInspector).
  switch (mode) {
    case AppMode::monitor: {
      auto* view = new monitor::MonitorView(model);
      return {new monitor::MonitorSidebar(model), view, new monitor::MonitorInspector(model), view->toolbarControls()};
    }
    case AppMode::send: {
      auto* view = new send::SendView(model);
      return {new send::SendSidebar(model), view, new send::SentLogInspector(model), view->toolbarControls()};
    }
    case AppMode::routing:
      return {placeholder(QObject::tr("Routes"), QStringLiteral("arrow.triangle.branch"), QObject::tr("The route list will show here.")),
              placeholder(QObject::tr("Routing"), QStringLiteral("point.3.connected.trianglepath.dotted"), QObject::tr("The routing matrix will show here.")),
              placeholder(QObject::tr("No Route Selected"), QStringLiteral("arrow.triangle.branch"), QObject::tr("Select a route to edit its settings."))};
  }
  return {};
}

}  // namespace korvane
