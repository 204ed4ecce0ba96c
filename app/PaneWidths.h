#pragma once
// The widths of the main window's three columns. The side panes keep the widths they
// want (their ideal widths, or where the user dragged them) while the page between them
// has room; when it is narrower than it comfortably reads, the side panes give way
// first, down to their minimum widths, and only then does the page shrink (and scroll
// to what it can't show).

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
  int sidebar = 0;
  int page = 0;
  int inspector = 0;  // 0 while it is hidden
  friend bool operator==(const PaneWidths&, const PaneWidths&) = default;
};

// `room`: the splitter's width less its handles. A hidden inspector is none.
PaneWidths paneWidths(int room, SidePane sidebar, std::optional<SidePane> inspector,
                      int pageWanted = comfortablePageWidth);

}  // namespace korvane
