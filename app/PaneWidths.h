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
  int sidebar = 0;    // 0 while it is folded away
  int page = 0;
  int inspector = 0;  // 0 while it is hidden or folded away
  friend bool operator==(const PaneWidths&, const PaneWidths&) = default;
};

struct PageRoom {
  int minimum = 0;  // what the page's main content needs
  int wanted = comfortablePageWidth;
};

// `room`: the splitter's width; each side pane shown takes `handle` more. A hidden
// inspector is none. `keepInspector`: the user has just asked for the inspector, so the
// sidebar folds away first and the inspector stays even where the page then runs short.
PaneWidths paneWidths(int room, int handle, SidePane sidebar, std::optional<SidePane> inspector, PageRoom page = {},
                      bool keepInspector = false);

}  // namespace korvane
