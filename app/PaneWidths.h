#pragma once
// The widths of the main window's three columns. The side panes keep the widths they
// want (their ideal widths, or where the user dragged them) while the page between them
// has room; when it is narrower than it comfortably reads, the side panes give way
// first, down to their minimum widths. When even that leaves the page narrower than its
// main content needs, the side panes fold away, the inspector before the sidebar, and
// only then does the page shrink (and scroll to what it can't show).

#include <optional>

namespace korvane {

// A detail column narrower than this counts as narrow (the mode picker's compact form
// starts here too).
inline constexpr int comfortablePageWidth = 720;

struct SidePane {
  int minimum = 0;
  int wanted = 0;  // within its minimum and maximum
};

struct PaneWidths {
  int sidebar = 0;    // 0 while it is hidden or folded away
  int page = 0;
  int inspector = 0;  // 0 while it is hidden or folded away
  bool sidebarOverPage = false;  // no room beside the page: the sidebar shows over its leading edge
  friend bool operator==(const PaneWidths&, const PaneWidths&) = default;
};

struct PageRoom {
  int minimum = 0;  // what the page's main content needs
  int wanted = comfortablePageWidth;
  int least = 0;    // narrower than this the page is cut rather than scrolled
};

// The side pane the user has just asked for: it stays where room is short, the other one
// folding away first and the page then running short.
enum class AskedPane { none, sidebar, inspector };

// `room`: the splitter's width; each side pane shown takes `handle` more. A hidden side
// pane is none. A sidebar asked for where the page would be narrower than its least
// width beside it shows over the page instead.
PaneWidths paneWidths(int room, int handle, std::optional<SidePane> sidebar, std::optional<SidePane> inspector,
                      PageRoom page = {}, AskedPane asked = AskedPane::none);

}  // namespace korvane
