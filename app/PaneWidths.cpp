#include "app/PaneWidths.h"

#include <algorithm>

namespace korvane {

PaneWidths paneWidths(int room, SidePane sidebar, std::optional<SidePane> inspector, int pageWanted) {
  PaneWidths widths{sidebar.wanted, 0, inspector ? inspector->wanted : 0};
  const int shortage = pageWanted - (room - widths.sidebar - widths.inspector);
  const int sidebarSlack = std::max(0, sidebar.wanted - sidebar.minimum);
  const int inspectorSlack = inspector ? std::max(0, inspector->wanted - inspector->minimum) : 0;
  const int slack = sidebarSlack + inspectorSlack;
  if (shortage > 0 && slack > 0) {
    // Both give way in proportion to what they can give.
    const int given = std::min(shortage, slack);
    const int fromSidebar = given * sidebarSlack / slack;
    widths.sidebar -= fromSidebar;
    widths.inspector -= given - fromSidebar;
  }
  widths.page = std::max(0, room - widths.sidebar - widths.inspector);
  return widths;
}

}  // namespace korvane
