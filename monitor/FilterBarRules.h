#pragma once
// Pure rules of the filter bar: the chip list, the single-select
// toggle and the paging arithmetic of the chip row.

#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "components/MessageGroupText.h"
#include "engine/MessageModel.h"

namespace korvane::monitor {

// The last scroll geometry of the chip row, in pixels.
struct ChipScroll {
  double offset = 0;   // horizontal content offset, 0 at the start
  double visible = 0;  // width of the visible part
  double content = 0;  // full width of the chip row

  bool hiddenBefore() const { return offset > 1; }
  bool hiddenAfter() const { return offset + visible < content - 1; }
  bool overflowing() const { return hiddenBefore() || hiddenAfter(); }
  friend bool operator==(const ChipScroll&, const ChipScroll&) = default;
};

// The offset one page (70 % of the visible width) in `direction` (-1 or +1), clamped to the row.
double pageTarget(const ChipScroll& scroll, int direction);

// Where one chip lies in the row, in pixels.
struct ChipSpan {
  double start = 0;
  double width = 0;
  // Wholly inside the visible part (half a pixel of slack for rounding).
  bool wholeIn(const ChipScroll& scroll) const {
    return start >= scroll.offset - 0.5 && start + width <= scroll.offset + scroll.visible + 0.5;
  }
};
// pageTarget moved back to the start of the chip it falls in, so the row begins with a
// whole chip. The row's two ends stay where they are, and a page always moves.
double chipPageTarget(const ChipScroll& scroll, int direction, const std::vector<ChipSpan>& chips);

// One chip: "All" (no group) or one message group.
struct ChipChoice {
  std::optional<MessageGroup> group;
  QString label;
};
// "All" followed by the seven groups in group order.
const std::array<ChipChoice, 8>& filterChips();

// The filter after clicking group `clicked`: back to all when it was on, else that group.
std::optional<MessageGroup> toggledFilter(std::optional<MessageGroup> current, MessageGroup clicked);

QString hideClockHelpText();

}  // namespace korvane::monitor
