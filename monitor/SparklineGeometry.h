#pragma once
// Geometry of the rate sparkline: the peak and the bars.

#include <QRectF>
#include <QSizeF>

#include <span>
#include <vector>

namespace korvane::monitor {

inline constexpr double sparklineSpacing = 3;
inline constexpr double sparklineMinimumBar = 2;

// The largest value, or 1 when there is none or it is below 2.
int sparklinePeak(std::span<const int> values);
// value × height ÷ peak, never less than 2.
double sparklineBarHeight(int value, double height, int peak);
// One bar per value, oldest first, bottom-aligned in `size`, equal widths, 3 apart.
std::vector<QRectF> sparklineBars(std::span<const int> values, QSizeF size);

}  // namespace korvane::monitor
