/*
 * Turns a series of rate values into bottom-aligned bar rectangles for the sparkline. The largest
 * value scales every bar's height, and the bars share equally the width left over after the fixed
 * gaps between them.
 */
#include "monitor/SparklineGeometry.h"

#include <algorithm>

namespace korvane::monitor {

int sparklinePeak(std::span<const int> values) {
  if (values.empty()) return 1;
  const int largest = *std::max_element(values.begin(), values.end());
  // A peak of at least 1 keeps the division in sparklineBarHeight defined when all values are
  // zero.
  return largest < 2 ? 1 : largest;
}

double sparklineBarHeight(int value, double height, int peak) {
  return std::max(sparklineMinimumBar, value * height / peak);
}

std::vector<QRectF> sparklineBars(std::span<const int> values, QSizeF size) {
  std::vector<QRectF> bars;
  if (values.empty()) return bars;
  const int peak = sparklinePeak(values);
  const auto count = static_cast<double>(values.size());
  // Example: width 200 and 7 values give (200 − 3 × 6) ÷ 7 = 26 per bar. A width too narrow for
  // the gaps gives zero-wide bars, never negative ones.
  const double width = std::max(0.0, (size.width() - sparklineSpacing * (count - 1)) / count);
  bars.reserve(values.size());
  double x = 0;
  for (int value : values) {
    const double barHeight = sparklineBarHeight(value, size.height(), peak);
    bars.emplace_back(x, size.height() - barHeight, width, barHeight);
    x += width + sparklineSpacing;
  }
  return bars;
}

}  // namespace korvane::monitor
