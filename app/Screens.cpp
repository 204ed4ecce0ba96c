#include "app/Screens.h"

#include "components/EmptyState.h"
#include "monitor/MonitorInspector.h"
#include "monitor/MonitorSidebar.h"
#include "monitor/MonitorView.h"
#include "routing/RouteInspector.h"
#include "routing/RoutingFacts.h"
#include "routing/RoutingSidebar.h"
#include "routing/RoutingView.h"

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
    case AppMode::send:
      return {placeholder(QObject::tr("Destination"), QStringLiteral("cable.connector"), QObject::tr("The outputs to send to will show here.")),
              placeholder(QObject::tr("Send"), QStringLiteral("pianokeys"), QObject::tr("The keyboard, pads and controls will show here.")),
              placeholder(QObject::tr("Sent Log"), QStringLiteral("paperplane"), QObject::tr("What was sent will show here."))};
    case AppMode::routing: {
      // The three panes share one set of derived facts, worked out once per change.
      auto* facts = new routing::RoutingFactsCache(model);
      auto* view = new routing::RoutingView(model, *facts);
      facts->setParent(view);
      return {new routing::RoutingSidebar(model, *facts), view, new routing::RouteInspector(model, *facts),
              view->toolbarControls()};
    }
  }
  return {};
}

}  // namespace korvane
