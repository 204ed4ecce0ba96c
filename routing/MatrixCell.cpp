#include "routing/MatrixCell.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>

#include <cmath>
#include <QMenu>
#include <QPainter>

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/Theme.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::SystemColor;
using theme::TextStyle;
}  // namespace

MatrixCell::MatrixCell(std::size_t row, std::size_t column, QWidget* parent)
    : Hoverable(parent), row_(row), column_(column) {
  setAttribute(Qt::WA_Hover);
  // A click gives it the focus too: Space then acts on the cell just clicked.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  flow_.setStartValue(0.0);
  flow_.setEndValue(1.0);
  connect(&flow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    flowLevel_ = value.toDouble();
    update();
  });
}

QSize MatrixCell::sizeHint() const {
  return {int(cellWidth) + 2 * margin, int(cellHeight) + 2 * margin};
}

QRectF MatrixCell::box() const { return QRectF(margin, margin, cellWidth, cellHeight); }

void MatrixCell::setTexts(const QString& in, const QString& out, const QString& summary, const QString& reason) {
  if (in == in_ && out == out_ && summary == summary_ && reason == reason_) return;
  in_ = in;
  out_ = out;
  summary_ = summary;
  reason_ = reason;
  refreshDescription();
  update();
}

void MatrixCell::setValues(const CellValues& values) {
  if (values == values_) return;
  const bool flowChanged = values.flowing != values_.flowing;
  const bool described = describedAlike(values, values_);
  values_ = values;
  setEnabled(!values_.disabled);
  if (values_.disabled) clearHover();
  if (flowChanged) {
    // Lights up fast, fades slowly.
    flow_.stop();
    flow_.setStartValue(flowLevel_);
    flow_.setEndValue(values_.flowing ? 1.0 : 0.0);
    flow_.setDuration(values_.flowing ? 60 : 450);
    flow_.setEasingCurve(QEasingCurve::OutCubic);
    flow_.start();
  }
  if (!described) refreshDescription();
  update();
}

void MatrixCell::refreshDescription() {
  setToolTip(toolTipMarkup(cellHelpText(values_, in_, out_, reason_)));
  setAccessibleName(cellAccessibleName(in_, out_));
  setAccessibleDescription(cellAccessibilityValue(values_));
}

bool MatrixCell::hitButton(const QPoint& position) const { return cellHit(box(), position); }

void MatrixCell::contextMenuEvent(QContextMenuEvent* event) {
  const auto entries = cellContextMenu(values_, in_, out_);
  if (entries.empty()) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const auto& entry : entries) {
    if (entry.action == CellAction::separator) {
      menu->addSeparator();
      continue;
    }
    QString title = entry.text;
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));  // port names are shown verbatim
    QAction* item = menu->addAction(title);
    item->setData(static_cast<int>(entry.action));
    const CellAction action = entry.action;
    connect(item, &QAction::triggered, this, [this, action] { emit actionChosen(action); });
  }
  menu->popup(event->globalPos());
}

void MatrixCell::keyPressEvent(QKeyEvent* event) {
  // A button's arrows walk the tab chain, out of the matrix at its ends; the matrix moves
  // along its rows and columns instead, as the cells stand on screen.
  const int ahead = layoutDirection() == Qt::RightToLeft ? -1 : 1;
  switch (event->key()) {
    case Qt::Key_Left: emit stepRequested(0, -ahead); return;
    case Qt::Key_Right: emit stepRequested(0, ahead); return;
    case Qt::Key_Up: emit stepRequested(-1, 0); return;
    case Qt::Key_Down: emit stepRequested(1, 0); return;
    default: Hoverable::keyPressEvent(event);
  }
}

namespace {

// The cell's rounded box, its fill, border, hover tint and glow, drawn once per look
// and kept: many small antialiased fills per repaint cost more than one blit.
struct ChromeKey {
  CellLook look;
  int flowStep;  // the glow's level in 16 steps
  bool hover;
  bool focus;
  QRgb ground;  // behind the focus ring
  QRgb accent;
  QRgb secondary;
  QRgb primary;
  qreal dpr;
  bool operator==(const ChromeKey&) const = default;
};

size_t qHash(const ChromeKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.look.accentFill, key.look.fillOpacity, key.look.accentBorder, key.look.borderWidth,
                    key.flowStep, key.hover, key.focus, key.ground, key.accent, key.secondary, key.primary, key.dpr);
}

// One ring of the glow, the outermost faintest. Each ring fills the whole shape it bounds,
// so inside the box the rings add up.
double glowOpacity(int ring, double level) {
  return 0.55 * level * (1.0 - double(ring) / (MatrixCell::margin + 1)) / 2;
}

QPixmap renderChrome(const ChromeKey& key, const QSize& size, const QRectF& area) {
  QPixmap pixmap(size * key.dpr);
  pixmap.setDevicePixelRatio(key.dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = QColor::fromRgba(key.accent);
  const QColor secondary = QColor::fromRgba(key.secondary);
  const CellLook& look = key.look;
  const double level = key.flowStep / 16.0;
  if (level > 0) {
    painter.setPen(Qt::NoPen);
    for (int ring = MatrixCell::margin; ring >= 1; --ring) {
      painter.setBrush(theme::withOpacity(accent, glowOpacity(ring, level)));
      painter.drawPath(cellShape(area.adjusted(-ring, -ring, ring, ring)));
    }
  }
  const QPainterPath shape = cellShape(area);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::withOpacity(look.accentFill ? accent : secondary, look.fillOpacity));
  painter.drawPath(shape);
  // While the flow fades, the fill blends from the flowing fill back to the cell's own.
  if (level > 0 && look.fillOpacity < 0.32) {
    painter.setBrush(theme::withOpacity(accent, (0.32 - (look.accentFill ? look.fillOpacity : 0)) * level));
    painter.drawPath(shape);
  }
  if (key.hover) {
    painter.setBrush(theme::withOpacity(QColor::fromRgba(key.primary), 0.05));
    painter.drawPath(shape);
  }
  const double half = look.borderWidth / 2;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(theme::withOpacity(look.accentBorder ? accent : secondary, look.borderOpacity), look.borderWidth));
  painter.drawPath(cellShape(area.adjusted(half, half, -half, -half)));
  if (key.focus) {
    // The ring hugs the box, in the room around it; where it needs a band to stand clear
    // of the cell's edge, it moves out by the band.
    const QColor ground = QColor::fromRgba(key.ground);
    const QColor fill =
        theme::over(theme::withOpacity(look.accentFill ? accent : secondary, look.fillOpacity), ground);
    const QColor edge =
        theme::over(theme::withOpacity(look.accentBorder ? accent : secondary, look.borderOpacity), fill);
    const double reach = focusRingColours(edge, ground).band.isValid() ? 4 : 2;
    paintFocusRing(painter, area.adjusted(-reach, -reach, reach, reach), cellRadius + reach, edge, ground);
  }
  return pixmap;
}

// What the cell's texts and symbols stand on: the glow and the fill, as renderChrome lays
// them, over the matrix's surface.
QColor cellGround(const ChromeKey& key, const QPalette& palette) {
  const QColor accent = QColor::fromRgba(key.accent);
  const CellLook& look = key.look;
  const double level = key.flowStep / 16.0;
  QColor ground = theme::textGround(palette);
  if (level > 0)
    for (int ring = MatrixCell::margin; ring >= 1; --ring)
      ground = theme::over(theme::withOpacity(accent, glowOpacity(ring, level)), ground);
  ground = theme::over(theme::withOpacity(look.accentFill ? accent : QColor::fromRgba(key.secondary), look.fillOpacity),
                       ground);
  if (level > 0 && look.fillOpacity < 0.32)
    ground = theme::over(theme::withOpacity(accent, (0.32 - (look.accentFill ? look.fillOpacity : 0)) * level), ground);
  if (key.hover) ground = theme::over(theme::withOpacity(QColor::fromRgba(key.primary), 0.05), ground);
  return ground;
}

}  // namespace

void MatrixCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  const ChromeKey key{cellLook(values_),
                      int(std::lround(flowLevel_ * 16)),
                      showsHoverTint(values_, isHovering()),
                      showsFocusRing(this),
                      groundOf(this).rgba(),
                      accentColor().rgba(),
                      theme::semantic(Semantic::secondary, pal).rgba(),
                      theme::semantic(Semantic::primary, pal).rgba(),
                      devicePixelRatioF()};
  static QHash<ChromeKey, QPixmap> chromes;
  auto found = chromes.constFind(key);
  if (found == chromes.constEnd()) found = chromes.insert(key, renderChrome(key, size(), box()));
  painter.drawPixmap(0, 0, *found);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGlyph(painter, box(), cellGround(key, pal));
}

void MatrixCell::paintGlyph(QPainter& painter, const QRectF& area, const QColor& ground) {
  const QPalette& pal = palette();
  const QColor accent = accentColor();
  const QColor secondary = theme::semantic(Semantic::secondary, pal);
  const QColor orange = theme::system(SystemColor::orange, pal);
  const CellGlyph glyph = cellGlyph(values_);
  const double dpr = devicePixelRatioF();

  if (glyph == CellGlyph::dot) {
    // Small, but it says the cell is empty: it reads 3:1 on the cell.
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::readableOn(theme::withOpacity(secondary, 0.35), ground, theme::largeTextContrast));
    painter.drawEllipse(area.center(), 3, 3);
    return;
  }
  if (glyph == CellGlyph::loopLabel) {
    // A label: the symbol and "Loop" side by side, caption sized, orange.
    const QFont font = theme::font(TextStyle::caption);
    const QFontMetricsF metrics(font);
    const int iconSize = qRound(metrics.ascent());
    const QString text = glyphCaption(values_, summary_);
    const double width = iconSize + 4 + metrics.horizontalAdvance(text);
    const double x = area.center().x() - width / 2;
    painter.drawPixmap(QPointF(x, area.center().y() - iconSize / 2.0),
                       symbolPixmap(QStringLiteral("arrow.triangle.2.circlepath"),
                                    theme::readableOn(orange, ground, theme::largeTextContrast), iconSize, dpr));
    painter.setFont(font);
    painter.setPen(theme::readableOn(orange, ground));
    painter.drawText(QRectF(x + iconSize + 4, area.top(), width, area.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    return;
  }
  // A symbol over a caption, centred as a stack with spacing 4.
  QString symbol;
  QColor symbolColour;
  QColor captionColour = secondary;
  switch (glyph) {
    case CellGlyph::loopStack:
      symbol = QStringLiteral("arrow.triangle.2.circlepath");
      symbolColour = orange;
      captionColour = orange;
      break;
    case CellGlyph::routeOn:
      symbol = QStringLiteral("checkmark.circle.fill");
      symbolColour = values_.bypassed ? secondary : accent;
      break;
    default:
      symbol = QStringLiteral("circle");
      symbolColour = theme::withOpacity(accent, 0.6);
      break;
  }
  // Measuring fonts and fitting the caption take longer than drawing them: done again
  // only when the fonts, the caption or its width change.
  const QFont captionFont = theme::font(TextStyle::caption2);
  const QFont symbolFont = theme::font(TextStyle::title3);
  if (captionFont != stack_.captionFont || symbolFont != stack_.symbolFont) {
    stack_.captionFont = captionFont;
    stack_.symbolFont = symbolFont;
    stack_.captionHeight = QFontMetricsF(captionFont).height();
    stack_.iconSize = qRound(QFontMetricsF(symbolFont).ascent());
    stack_.width = -1;
  }
  // A state symbol reads at 3:1 on its cell, the dimmer ring of a route that is off too:
  // its stroke is a pixel thin, never showing its whole colour, so it is shaded as a text.
  symbolColour = theme::readableOn(symbolColour, ground,
                                   glyph == CellGlyph::routeOff ? theme::textContrast : theme::largeTextContrast);
  const int iconSize = stack_.iconSize;
  const double stackHeight = iconSize + 4 + stack_.captionHeight;
  const double top = area.center().y() - stackHeight / 2;
  painter.drawPixmap(QPointF(area.center().x() - iconSize / 2.0, top), symbolPixmap(symbol, symbolColour, iconSize, dpr));
  const QRectF captionArea(area.left() + 6, top + iconSize + 4, area.width() - 12, stack_.captionHeight + 2);
  const QString caption = glyphCaption(values_, summary_);
  if (caption != stack_.caption || captionArea.width() != stack_.width) {
    stack_.caption = caption;
    stack_.width = captionArea.width();
    stack_.fitted = fittedCaption(caption, QFontMetricsF(captionFont), captionArea.width());
  }
  painter.setPen(theme::readableOn(captionColour, ground));
  painter.setFont(captionFont);
  painter.drawText(captionArea, Qt::AlignHCenter | Qt::AlignTop, stack_.fitted);
}

}  // namespace korvane::routing
