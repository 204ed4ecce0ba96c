#include "app/Screens.h"

#include "monitor/MonitorInspector.h"
#include "monitor/MonitorSidebar.h"
#include "monitor/MonitorView.h"
#include "routing/RouteInspector.h"
#include "routing/RoutingFacts.h"
#include "routing/RoutingSidebar.h"
#include "routing/RoutingView.h"
#include "send/SendSidebar.h"
#include "send/SendView.h"
#include "send/SentLogInspector.h"

namespace korvane {

ModePanes makeModePanes(AppMode mode, AppModel& model, Preferences&) {
  switch (mode) {
    case AppMode::monitor: {
      auto* view = new monitor::MonitorView(model);
      return {new monitor::MonitorSidebar(model), view, new monitor::MonitorInspector(model), view->toolbarControls(), {}};
    }
    case AppMode::send: {
      auto* view = new send::SendView(model);
      // A short window folds the side panes before the keyboard goes below the fold.
      return {new send::SendSidebar(model), view, new send::SentLogInspector(model), view->toolbarControls(),
              [view](int height, int room) { return view->widthToShowKeyboard(height, room); }};
    }
    case AppMode::routing: {
      // The three panes share one set of derived facts, worked out once per change.
      auto* facts = new routing::RoutingFactsCache(model);
      auto* view = new routing::RoutingView(model, *facts);
      facts->setParent(view);
      return {new routing::RoutingSidebar(model, *facts), view, new routing::RouteInspector(model, *facts),
              view->toolbarControls(), {}};
    }
  }
  return {};
}

}  // namespace korvane
