#pragma once
// Pure rules of one matrix cell: what it shows, its look, texts, context menu
// and hit area, from the values the matrix derives for it.

#include <QFontMetricsF>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace korvane::routing {

inline constexpr double cellWidth = 136;
inline constexpr double cellHeight = 60;
inline constexpr double cellRadius = 10;

struct CellValues {
  bool hasRoute = false;
  bool enabled = false;   // the route's flag; false without a route
  bool looping = false;
  bool selected = false;  // a route that is the selected one
  bool flowing = false;   // a route messages went through in the last moment
  bool disabled = false;  // no route, and a loop or an offline end: nothing to click
  bool bypassed = false;  // all routing bypassed: an enabled route's check turns secondary

  friend bool operator==(const CellValues&, const CellValues&) = default;
};

// The values, with selected, flowing and disabled derived as the cell states them.
CellValues cellValues(bool hasRoute, bool routeEnabled, bool looping, bool isSelectedRoute, bool isActiveRoute,
                      bool inputOnline, bool outputOnline, bool routingBypassed = false);

enum class CellGlyph {
  loopStack,  // route and loop: the orange loop symbol over "Loop"
  routeOn,    // enabled route: the check symbol over the route's summary
  routeOff,   // disabled route: the circle over "Off"
  loopLabel,  // no route, would loop: an orange "Loop" label
  dot,        // no route: a small dim dot
};
CellGlyph cellGlyph(const CellValues& values);
// The caption under the symbol of a route glyph: the summary, "Off" or "Loop"; empty otherwise.
QString glyphCaption(const CellValues& values, const QString& summary);
// A caption in `width` pixels of its font, which never shrinks: whole while it fits, else
// a summary keeps its leading parts and ends in " · …" ("All ch · → ch 2 · …"); a
// caption whose first part alone is too wide ends in "…".
QString fittedCaption(const QString& caption, const QFontMetricsF& metrics, double width);

// The fill, border and glow, as colour roles and opacities.
struct CellLook {
  bool accentFill = false;  // else the secondary colour
  double fillOpacity = 0;
  bool accentBorder = false;  // else the secondary colour
  double borderOpacity = 0;
  double borderWidth = 1;
  bool glow = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};
CellLook cellLook(const CellValues& values);
bool showsHoverTint(const CellValues& values, bool hovering);

// The loop reason for the help text: the model's warning, or the fallback text.
QString loopReason(const std::optional<std::string>& warning);
// The tooltip, plain text with a line break.
QString cellHelpText(const CellValues& values, const QString& in, const QString& out, const QString& reason);
// The tooltip as the tooltip shows it: escaped, so names that look like markup stay literal.
QString toolTipMarkup(const QString& plainText);
QString cellAccessibleName(const QString& in, const QString& out);
QString cellAccessibilityValue(const CellValues& values);
// Whether the help text and accessibility value read the same for both: they follow the
// route, its flag and the loop, not the selection or the traffic.
bool describedAlike(const CellValues& a, const CellValues& b);

enum class CellAction { connect, turnOff, turnOn, editSettings, deleteRoute, separator };
struct CellMenuEntry {
  CellAction action;
  QString text;
  friend bool operator==(const CellMenuEntry&, const CellMenuEntry&) = default;
};
std::vector<CellMenuEntry> cellContextMenu(const CellValues& values, const QString& in, const QString& out);

// The rounded rectangle (continuous corners) that is drawn and that takes clicks.
QPainterPath cellShape(const QRectF& box);
bool cellHit(const QRectF& box, const QPointF& position);

}  // namespace korvane::routing
