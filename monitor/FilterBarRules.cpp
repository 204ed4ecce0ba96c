/*
 * Implements the filter bar's pure rules: the paging offsets of the chip row, the cached list of
 * chip choices, the single-select toggle and the help text of the clock checkbox. chipPageTarget
 * builds on pageTarget: it takes that clamped offset, then snaps it to a chip start.
 */
#include "monitor/FilterBarRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace korvane::monitor {

namespace {
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(FilterBarRules)
};
}  // namespace

// Moves the offset by 70 % of the visible width, then clamps it to the range 0 to content minus
// visible. For example, offset 100, visible 400, content 1000 and direction +1 give 380; direction
// -1 gives -180, which is clamped to 0.
double pageTarget(const ChipScroll& scroll, int direction) {
  const double target = scroll.offset + direction * scroll.visible * 0.7;
  const double upper = std::max(0.0, scroll.content - scroll.visible);
  return std::min(std::max(target, 0.0), upper);
}

double chipPageTarget(const ChipScroll& scroll, int direction, const std::vector<ChipSpan>& chips) {
  const double target = pageTarget(scroll, direction);
  const double upper = std::max(0.0, scroll.content - scroll.visible);
  // At either clamped end the target stands as it is, so a page can still reach the row's first
  // and last pixel even when no chip starts there.
  if (target <= 0 || target >= upper) return target;
  std::optional<double> within;  // the start of the chip the target falls in
  std::optional<double> next;    // the first start past the current offset
  for (const ChipSpan& chip : chips) {
    // The chips come in row order, so `within` ends as the last start at or before the target, and
    // `next` as the first start more than one pixel past the offset.
    if (chip.start <= target) within = chip.start;
    if (!next && chip.start > scroll.offset + 1) next = chip.start;
  }
  if (direction < 0) return within.value_or(0.0);
  // A chip wider than the page: on to the next one rather than staying put.
  if (within && *within > scroll.offset + 1) return *within;
  // For example, offset 0, visible 400 and chips starting at 0 and 300 give a target of 280;
  // `within` is 0, which isn't past the offset, so the result is 300.
  return next ? std::min(*next, upper) : target;
}

const std::array<ChipChoice, 8>& filterChips() {
  // Built once on the first call and shared after that. Slot 0 has no group, and slot i + 1 takes
  // the i-th entry of allMessageGroups.
  static const std::array<ChipChoice, 8> chips = [] {
    std::array<ChipChoice, 8> list;
    list[0] = {std::nullopt, Texts::tr("All")};
    for (std::size_t i = 0; i < allMessageGroups.size(); ++i) {
      list[i + 1] = {allMessageGroups[i], groupLabel(allMessageGroups[i])};
    }
    return list;
  }();
  return chips;
}

std::optional<MessageGroup> toggledFilter(std::optional<MessageGroup> current, MessageGroup clicked) {
  // A click on the group already chosen clears the filter back to "All"; a click on any other
  // group, or on any group while "All" is on, selects it.
  if (current == clicked) return std::nullopt;
  return clicked;
}

QString hideClockHelpText() {
  return Texts::tr(
      "Hides MIDI Timing Clock (F8, sent 24 times per beat to sync tempo) and Active Sensing (FE, a keep-alive some "
      "devices send every 300 ms). They flood the log, so this keeps it readable. They're still received, "
      "routed and used for the BPM readout.");
}

}  // namespace korvane::monitor
