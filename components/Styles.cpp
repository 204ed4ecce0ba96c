/*
 * Paints the application's own buttons and the tinted capsule behind a group of them, and restyles
 * an alert's texts. GlassButton measures and paints the same row: glyph, an optional title, and a
 * small chevron when it has a menu. Its sizeHint and paintEvent must therefore change together.
 * Its capsule fill follows the hover and press state, and clicks count only inside the capsule.
 * LinkButton draws its title through textColor with the accent colour. GlassGroup lays its
 * children out in a padded row over paintGlassCapsule.
 */
#include "components/Styles.h"

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {
// Shared by GlassButton's sizeHint and paintEvent: the glyph's square side in pixels.
constexpr int glyphSize = 16;
// Padding on each side of the content, so it is counted twice in the width.
constexpr int horizontalPadding = 9;
// Gap between glyph and title, and between title and chevron.
constexpr int labelSpacing = 6;
}  // namespace

void paintGlassCapsule(QPainter& painter, const QRectF& box) {
  // save and restore keep the caller's pen, brush and hints unchanged.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::withOpacity(accentColor(), 0.16));
  // A radius of half the height gives round ends; a 28-high box gets 14.
  const double radius = box.height() / 2;
  painter.drawRoundedRect(box, radius, radius);
  painter.restore();
}

void styleAlert(QMessageBox& alert) {
  // The labels are found by their object names, and any that is missing is skipped.
  if (auto* heading = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    heading->setFont(theme::font(theme::TextStyle::title3, QFont::Bold));
  if (auto* detail = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    detail->setFont(theme::font(theme::TextStyle::body));
    // Room for a sentence or two per line (a style sheet would pin the alert's palette).
    detail->setMinimumWidth(detail->fontMetrics().averageCharWidth() * 48);
  }
}

GlassButton::GlassButton(const QString& symbol, const QString& title, QWidget* parent)
    : Hoverable(parent), symbol_(symbol) {
  // The title is also the accessible name, so the button stays named while showsTitle is false and
  // only the glyph shows.
  setText(title);
  setAccessibleName(title);
  setFont(theme::font(theme::TextStyle::body));
  setAutoRaise(true);
  // Tab focus only, so a mouse click does not take the focus.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
}

void GlassButton::setSymbol(const QString& symbol) {
  // Equal values return early. A new symbol or title visibility can change the width, so geometry
  // is updated before the repaint, while a tint change only repaints.
  if (symbol == symbol_) return;
  symbol_ = symbol;
  updateGeometry();
  update();
}

void GlassButton::setShowsTitle(bool shows) {
  if (shows == showsTitle_) return;
  showsTitle_ = shows;
  updateGeometry();
  update();
}

void GlassButton::setTint(const QColor& tint) {
  if (tint == tint_) return;
  tint_ = tint;
  update();
}

// Pressed wins over hovering: pressed and hovering together give 0.14.
double GlassButton::fillOpacity(bool pressed, bool hovering) { return pressed ? 0.14 : hovering ? 0.07 : 0.0; }
double GlassButton::contentOpacity(bool enabled) { return enabled ? 1.0 : 0.35; }

QSize GlassButton::sizeHint() const {
  int content = glyphSize;
  // Example: a 40-pixel title gives 16 + 6 + 40 = 62, plus 18 of padding, so 80 wide. A bare glyph
  // gives 34, above the 32 floor.
  if (showsTitle_ && !text().isEmpty()) content += labelSpacing + fontMetrics().horizontalAdvance(text());
  if (menu() && showsTitle_) content += labelSpacing + 8;
  return {std::max(32, content + 2 * horizontalPadding), std::max(28, fontMetrics().height() + 8)};
}

void GlassButton::changeEvent(QEvent* event) {
  // Palette and enabled changes alter the ink and opacity, so the button repaints, and the base
  // handler still runs.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) update();
  QToolButton::changeEvent(event);
}

bool GlassButton::hitButton(const QPoint& position) const {
  QPainterPath capsule;
  const QRectF box = QRectF(rect());
  // On an 80×28 button the corner point (0,0) lies outside the 14-radius end, so a click there
  // misses.
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  return capsule.contains(position);
}

void GlassButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set first, so the fill, ring, glyph and title are all dimmed together while disabled.
  painter.setOpacity(contentOpacity(isEnabled()));
  const QColor primary = theme::semantic(theme::Semantic::primary, palette());
  const QRectF box = QRectF(rect());
  const double fill = fillOpacity(isDown(), isHovering());
  if (fill > 0) {
    painter.setPen(Qt::NoPen);
    // primary is rebuilt without its alpha, so the fill opacity alone sets the fill's strength.
    painter.setBrush(theme::withOpacity(QColor(primary.red(), primary.green(), primary.blue()), fill));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
  if (showsFocusRing(this)) paintFocusRing(painter, box, box.height() / 2, groundOf(this));

  // Repeats sizeHint's measure so that the row is centred: x starts at (width − contentWidth) / 2.
  const bool titled = showsTitle_ && !text().isEmpty();
  int contentWidth = glyphSize;
  if (titled) contentWidth += labelSpacing + fontMetrics().horizontalAdvance(text());
  if (menu() && titled) contentWidth += labelSpacing + 8;
  double x = (width() - contentWidth) / 2.0;
  const QColor ink = tint_.isValid() ? tint_ : primary;
  const QPixmap icon = symbolPixmap(symbol_, ink, glyphSize, devicePixelRatioF());
  painter.drawPixmap(QPointF(x, (height() - glyphSize) / 2.0), icon);
  x += glyphSize;
  if (titled) {
    x += labelSpacing;
    painter.setPen(tint_.isValid() ? textColor(tint_, palette()) : primary);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (menu()) {
      x += labelSpacing;
      painter.drawPixmap(QPointF(x, (height() - 8) / 2.0),
                         symbolPixmap(QStringLiteral("chevron.down"), primary, 8, devicePixelRatioF()));
    }
  }
}

LinkButton::LinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  // Fixed policy keeps the button at its sizeHint in layouts.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
}

double LinkButton::labelOpacity(bool enabled, bool pressed) {
  // Disabled takes precedence, whatever the pressed state.
  if (!enabled) return 0.4;
  return pressed ? 0.6 : 1.0;
}

QSize LinkButton::sizeHint() const {
  // Room around the title for the focus ring.
  return {fontMetrics().horizontalAdvance(text()) + 10, fontMetrics().height() + 4};
}

void LinkButton::paintEvent(QPaintEvent*) {
  // QAbstractButton's hit area is the whole rectangle, so clicks between glyphs count.
  QPainter painter(this);
  // The pen colour and the opacity together set the title's final shade.
  painter.setOpacity(labelOpacity(isEnabled(), isDown()));
  painter.setPen(textColor(accentColor(), palette()));
  painter.drawText(rect(), Qt::AlignCenter, text());
  // Radius 4 on the 5-pixel side and 2-pixel top room left by sizeHint.
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 4, groundOf(this));
}

GlassGroup::GlassGroup(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  // The 4-pixel margins keep the children inside the capsule's rounded ends.
  layout_->setContentsMargins(4, 4, 4, 4);
  layout_->setSpacing(0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlassGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintGlassCapsule(painter, QRectF(rect()));
}

}  // namespace korvane
