#include "app/PaneWidths.h"

#include <algorithm>

#include "components/GiveWay.h"

namespace korvane {

namespace {

// The side panes shown give way until the page has the width it wants or they are at
// their minimums. A pane not shown is none: no minimum, nothing wanted, no handle.
PaneWidths fitPanes(int room, int handle, SidePane sidebar, SidePane inspector, int shown, int pageWanted) {
  const int shortage = pageWanted - (room - shown * handle - sidebar.wanted - inspector.wanted);
  const std::vector<int> sides = giveWay({{sidebar.minimum, sidebar.wanted}, {inspector.minimum, inspector.wanted}}, shortage);
  PaneWidths widths{sides[0], 0, sides[1]};
  widths.page = std::max(0, room - shown * handle - widths.sidebar - widths.inspector);
  return widths;
}

}  // namespace

PaneWidths paneWidths(int room, int handle, std::optional<SidePane> sidebar, std::optional<SidePane> inspector,
                      PageRoom page, AskedPane asked) {
  const SidePane none;
  SidePane left = sidebar.value_or(none);
  SidePane right = inspector.value_or(none);
  int shown = (sidebar ? 1 : 0) + (inspector ? 1 : 0);
  // A page that needs more than it comfortably reads at wants that much.
  const int wanted = std::max(page.wanted, page.minimum);
  PaneWidths widths = fitPanes(room, handle, left, right, shown, wanted);
  if (widths.page < page.minimum && inspector && asked != AskedPane::inspector) {
    right = none;
    widths = fitPanes(room, handle, left, right, --shown, wanted);
  }
  if (widths.page < page.minimum && sidebar && asked != AskedPane::sidebar) {
    left = none;
    widths = fitPanes(room, handle, left, right, --shown, wanted);
  }
  if (widths.page < page.least && sidebar && asked == AskedPane::sidebar) {
    widths = fitPanes(room, handle, none, right, shown - 1, wanted);
    widths.sidebar = std::min(left.wanted, room);
    widths.sidebarOverPage = true;
  }
  return widths;
}

}  // namespace korvane
