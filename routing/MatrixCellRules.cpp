/*
 * Derives everything one matrix cell shows from a CellValues record. cellValues builds the record
 * from route and port flags. cellGlyph, glyphCaption, cellLook, cellHelpText,
 * cellAccessibilityValue and cellContextMenu then branch on its flags, with hasRoute checked
 * first. The functions are pure and share no state. describedAlike names the flags the texts
 * depend on, so a caller can skip rewriting them when only selection or traffic changed. cellShape
 * supplies the single rounded rectangle used both for painting and for hit-testing.
 */
#include "routing/MatrixCellRules.h"

#include <QCoreApplication>
#include <QStringList>

namespace korvane::routing {

CellValues cellValues(bool hasRoute, bool routeEnabled, bool looping, bool isSelectedRoute, bool isActiveRoute,
                      bool inputOnline, bool outputOnline, bool routingBypassed) {
  CellValues values;
  values.hasRoute = hasRoute;
  // Enabled, selected and flowing are forced false without a route, so each of them set implies
  // hasRoute in every later rule.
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
    // A loop outranks the route's own flag, so an enabled route that would loop still shows the
    // loop glyph.
    if (values.looping) return CellGlyph::loopStack;
    return values.enabled ? CellGlyph::routeOn : CellGlyph::routeOff;
  }
  return values.looping ? CellGlyph::loopLabel : CellGlyph::dot;
}

QString glyphCaption(const CellValues& values, const QString& summary) {
  switch (cellGlyph(values)) {
    case CellGlyph::loopStack:
    case CellGlyph::loopLabel: return QCoreApplication::translate("MatrixCellRules", "Loop");
    case CellGlyph::routeOn: return summary;
    case CellGlyph::routeOff: return QCoreApplication::translate("MatrixCellRules", "Off");
    case CellGlyph::dot: break;
  }
  // Only the dot glyph, or a value outside the enum, reaches this empty caption.
  return {};
}

QString fittedCaption(const QString& caption, const QFontMetricsF& metrics, double width) {
  if (metrics.horizontalAdvance(caption) <= width) return caption;
  // Route summaries join their parts with a middle dot.
  const QString separator = QStringLiteral(" \u00B7 ");
  // A caption without the separator splits into one part, so the loop below never runs and the
  // caption goes straight to plain elision.
  const QStringList parts = caption.split(separator);
  // Tries the longest prefix first and keeps at least one part: "A · B · C" tries "A · B · …" and
  // then "A · …".
  for (qsizetype kept = parts.size() - 1; kept > 0; --kept) {
    const QString shortened = QStringList(parts.mid(0, kept)).join(separator) + separator + QChar(0x2026);
    if (metrics.horizontalAdvance(shortened) <= width) return shortened;
  }
  return metrics.elidedText(caption, Qt::ElideRight, width);
}

CellLook cellLook(const CellValues& values) {
  CellLook look;
  // Precedence runs flowing, then selected, then no route, then a plain route. A flowing cell's
  // 0.32 fill matches the level the cell's fading blend works towards.
  if (values.flowing) {
    look.accentFill = true;
    look.fillOpacity = 0.32;
  } else if (values.selected) {
    look.accentFill = true;
    look.fillOpacity = 0.18;
  } else if (!values.hasRoute) {
    // A cell that would loop gets half the empty cell's fill.
    look.fillOpacity = values.looping ? 0.04 : 0.08;
  } else {
    look.accentFill = true;
    look.fillOpacity = 0.08;
  }
  if (values.flowing || values.selected) {
    look.accentBorder = true;
    look.borderOpacity = 0.75;
    // Selection sets the 1.5 width even when the cell is also flowing.
    look.borderWidth = values.selected ? 1.5 : 1;
  } else {
    look.borderOpacity = 0.2;
    look.borderWidth = 1;
  }
  look.glow = values.flowing;
  return look;
}

// A disabled cell never shows the hover tint, matching its missing click target.
bool showsHoverTint(const CellValues& values, bool hovering) { return hovering && !values.disabled; }

QString loopReason(const std::optional<std::string>& warning) {
  return warning ? QString::fromStdString(*warning)
                 : QCoreApplication::translate("MatrixCellRules", "Would create a feedback loop");
}

QString cellHelpText(const CellValues& values, const QString& in, const QString& out, const QString& reason) {
  // A cell with no route that would loop shows the reason alone, without the port names.
  if (!values.hasRoute)
    return values.looping ? reason : QCoreApplication::translate("MatrixCellRules", "Click to route %1 \u2192 %2").arg(in, out);
  QString second;
  // The loop case is checked before the enabled flag, as in cellGlyph.
  if (values.looping)
    second = QCoreApplication::translate("MatrixCellRules", "%1. This route won't run until the loop is broken.").arg(reason);
  else if (values.enabled)
    second = QCoreApplication::translate("MatrixCellRules", "Click to turn this route off (its settings are kept)");
  else
    second = QCoreApplication::translate("MatrixCellRules", "Click to turn this route back on");
  // The first line names the ports with the arrow between them, as the route list writes a route.
  return in + QStringLiteral(" \u2192 ") + out + QLatin1Char('\n') + second;
}

QString toolTipMarkup(const QString& plainText) {
  // Rich text for the tooltip on purpose: the escaped form cannot be taken for markup.
  return QStringLiteral("<p style='white-space:pre'>") + plainText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
         QStringLiteral("</p>");
}

QString cellAccessibleName(const QString& in, const QString& out) {
  return QCoreApplication::translate("MatrixCellRules", "%1 to %2", "input to output").arg(in, out);
}

QString cellAccessibilityValue(const CellValues& values) {
  if (!values.hasRoute)
    return values.looping ? QCoreApplication::translate("MatrixCellRules", "Unavailable, would create a feedback loop")
                          : QCoreApplication::translate("MatrixCellRules", "Not connected");
  if (values.looping) return QCoreApplication::translate("MatrixCellRules", "Blocked, would create a feedback loop");
  return values.enabled ? QCoreApplication::translate("MatrixCellRules", "Connected")
                        : QCoreApplication::translate("MatrixCellRules", "Connected, disabled");
}

bool describedAlike(const CellValues& a, const CellValues& b) {
  // These are exactly the three flags that cellHelpText and cellAccessibilityValue read. Selected,
  // flowing, disabled and bypassed can change without changing the texts.
  return a.hasRoute == b.hasRoute && a.enabled == b.enabled && a.looping == b.looping;
}

std::vector<CellMenuEntry> cellContextMenu(const CellValues& values, const QString& in, const QString& out) {
  if (!values.hasRoute) {
    // A disabled cell gets an empty menu, and MatrixCell then shows no menu at all.
    if (values.disabled) return {};
    return {{CellAction::connect, QCoreApplication::translate("MatrixCellRules", "Connect %1 \u2192 %2").arg(in, out)}};
  }
  // The first entry flips with the route's flag. The separator entry carries an empty text that is
  // never displayed.
  return {values.enabled ? CellMenuEntry{CellAction::turnOff, QCoreApplication::translate("MatrixCellRules", "Turn Route Off")}
                         : CellMenuEntry{CellAction::turnOn, QCoreApplication::translate("MatrixCellRules", "Turn Route On")},
          {CellAction::editSettings, QCoreApplication::translate("MatrixCellRules", "Edit Route Settings")},
          {CellAction::separator, QString()},
          {CellAction::deleteRoute, QCoreApplication::translate("MatrixCellRules", "Delete Route")}};
}

QPainterPath cellShape(const QRectF& box) {
  QPainterPath path;
  path.addRoundedRect(box, cellRadius, cellRadius);
  return path;
}

// The test uses the rounded path, so a click just outside a corner's curve misses even though it
// lies inside the box.
bool cellHit(const QRectF& box, const QPointF& position) { return cellShape(box).contains(position); }

}  // namespace korvane::routing
