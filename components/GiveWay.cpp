/*
 * Shrinks wanted widths by a shortage of pixels, taking from each in proportion to its slack above
 * its minimum. Whole-pixel shares are taken first, then the pixels lost to rounding.
 */
#include "components/GiveWay.h"

#include <algorithm>

namespace korvane {

std::vector<int> giveWay(const std::vector<Yielding>& items, int shortage) {
  std::vector<int> widths;
  std::vector<int> slack;
  int totalSlack = 0;
  for (const Yielding& item : items) {
    widths.push_back(item.wanted);
    slack.push_back(std::max(0, item.wanted - item.minimum));
    totalSlack += slack.back();
  }
  // A negative shortage gives nothing, and no more than the total slack is taken, so no width
  // drops below its minimum.
  const int given = std::min(std::max(0, shortage), totalSlack);
  if (given == 0) return widths;
  int taken = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The product is worked in long long so that large widths can't overflow, and the division
    // rounds down. For example, slacks of 30 and 10 with a shortage of 7 give shares of 5 and 1.
    const int share = static_cast<int>(static_cast<long long>(given) * slack[i] / totalSlack);
    widths[i] -= share;
    slack[i] -= share;
    taken += share;
  }
  // The pixels the rounding left over, from the last item back.
  for (std::size_t i = items.size(); i-- > 0 && taken < given;) {
    // Continuing the example, the one pixel left comes from the second item, which still has 9 to
    // give, so the widths end up 5 and 2 narrower.
    const int more = std::min(slack[i], given - taken);
    widths[i] -= more;
    taken += more;
  }
  return widths;
}

}  // namespace korvane
