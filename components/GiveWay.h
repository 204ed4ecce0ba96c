#pragma once
// Widths that share too little room: each gives way toward its minimum in proportion to
// what it can give (its wanted width less its minimum), so none is squeezed alone. The
// main window's columns and the log table's columns both shrink this way.

#include <vector>

namespace korvane {

struct Yielding {
  int minimum = 0;
  int wanted = 0;
};

// The wanted widths less `shortage` pixels in all, each no narrower than its minimum.
std::vector<int> giveWay(const std::vector<Yielding>& items, int shortage);

}  // namespace korvane
