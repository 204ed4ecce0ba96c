#include "routing/MatrixCellRules.h"

namespace korvane::routing {

CellValues cellValues(bool hasRoute, bool routeEnabled, bool looping, bool isSelectedRoute, bool isActiveRoute,
                      bool inputOnline, bool outputOnline, bool routingBypassed) {
  CellValues values;
  values.hasRoute = hasRoute;
  values.enabled = hasRoute && routeEnabled;
  values.looping = looping;
  values.selected = hasRoute && isSelectedRoute;
  values.flowing = hasRoute && isActiveRoute;
  // A cell that has a route stays clickable whatever its ports' state.
  values.disabled = !hasRoute && (looping || !inputOnline || !outputOnline);
  values.bypassed = routingBypassed;
  return values;
}

CellGlyph cellGlyph(const CellValues& values) {
  if (values.hasRoute) {
    if (values.looping) return CellGlyph::loopStack;
    return values.enabled ? CellGlyph::routeOn : CellGlyph::routeOff;
  }
  return values.looping ? CellGlyph::loopLabel : CellGlyph::dot;
}

QString glyphCaption(const CellValues& values, const QString& summary) {
  switch (cellGlyph(values)) {
    case CellGlyph::loopStack: return QStringLiteral("Loop");
    case CellGlyph::routeOn: return summary;
    case CellGlyph::routeOff: return QStringLiteral("Off");
    case CellGlyph::loopLabel: return QStringLiteral("Loop");
    case CellGlyph::dot: break;
  }
  return {};
}

CellLook cellLook(const CellValues& values) {
  CellLook look;
  if (values.flowing) {
    look.accentFill = true;
    look.fillOpacity = 0.32;
  } else if (values.selected) {
    look.accentFill = true;
    look.fillOpacity = 0.18;
  } else if (!values.hasRoute) {
    look.fillOpacity = values.looping ? 0.04 : 0.08;
  } else {
    look.accentFill = true;
    look.fillOpacity = 0.08;
  }
  if (values.flowing || values.selected) {
    look.accentBorder = true;
    look.borderOpacity = 0.75;
    look.borderWidth = values.selected ? 1.5 : 1;
  } else {
    look.borderOpacity = 0.2;
    look.borderWidth = 1;
  }
  look.glow = values.flowing;
  return look;
}

bool showsHoverTint(const CellValues& values, bool hovering) { return hovering && !values.disabled; }

QString loopReason(const std::optional<std::string>& warning) {
  return warning ? QString::fromStdString(*warning) : QStringLiteral("Would create a feedback loop");
}

QString cellHelpText(const CellValues& values, const QString& in, const QString& out, const QString& reason) {
  const QString path = in + QStringLiteral(" \u2192 ") + out;
  if (!values.hasRoute) return values.looping ? reason : QStringLiteral("Click to route ") + path;
  if (values.looping) return path + QLatin1Char('\n') + reason + QStringLiteral(". This route won't run until the loop is broken.");
  if (values.enabled) return path + QStringLiteral("\nClick to turn this route off (its settings are kept)");
  return path + QStringLiteral("\nClick to turn this route back on");
}

QString toolTipMarkup(const QString& plainText) {
  // Rich text for the tooltip on purpose: the escaped form cannot be taken for markup.
  return QStringLiteral("<p style='white-space:pre'>") + plainText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
         QStringLiteral("</p>");
}

QString cellAccessibleName(const QString& in, const QString& out) { return in + QStringLiteral(" to ") + out; }

QString cellAccessibilityValue(const CellValues& values) {
  if (!values.hasRoute)
    return values.looping ? QStringLiteral("Unavailable, would create a feedback loop") : QStringLiteral("Not connected");
  if (values.looping) return QStringLiteral("Blocked, would create a feedback loop");
  return values.enabled ? QStringLiteral("Connected") : QStringLiteral("Connected, disabled");
}

std::vector<CellMenuEntry> cellContextMenu(const CellValues& values, const QString& in, const QString& out) {
  if (!values.hasRoute) {
    if (values.disabled) return {};
    return {{CellAction::connect, QStringLiteral("Connect ") + in + QStringLiteral(" \u2192 ") + out}};
  }
  return {values.enabled ? CellMenuEntry{CellAction::turnOff, QStringLiteral("Turn Route Off")}
                         : CellMenuEntry{CellAction::turnOn, QStringLiteral("Turn Route On")},
          {CellAction::editSettings, QStringLiteral("Edit Route Settings")},
          {CellAction::separator, QString()},
          {CellAction::deleteRoute, QStringLiteral("Delete Route")}};
}

QPainterPath cellShape(const QRectF& box) {
  QPainterPath path;
  path.addRoundedRect(box, cellRadius, cellRadius);
  return path;
}

bool cellHit(const QRectF& box, const QPointF& position) { return cellShape(box).contains(position); }

}  // namespace korvane::routing
