/*
 * Draws a message kind's display name on a rounded capsule. colours() gives a tint from the kind's
 * group colour at 0.15 opacity, and a text colour in the kind's hue, made readable on that tint
 * laid over the ground. sizeHint pads the text by 8 on each side and 2 above and below, the same
 * inset paintEvent draws into.
 */
#include "components/TypeBadge.h"

#include "components/Colors.h"
#include "components/Theme.h"
#include "engine/TextForms.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {
QFont badgeFont() { return theme::font(theme::TextStyle::caption, QFont::Medium); }
}  // namespace

TypeBadge::TypeBadge(MessageKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFont(badgeFont());
}

void TypeBadge::setKind(MessageKind kind) {
  // An unchanged kind returns early, so no relayout or repaint is queued.
  if (kind == kind_) return;
  kind_ = kind;
  // The display name's width sets sizeHint, so the layout must be told the hint changed.
  updateGeometry();
  update();
}

QString TypeBadge::text() const {
  const auto name = displayName(kind_);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

TypeBadge::Colours TypeBadge::colours(MessageKind kind, const QPalette& palette, const QColor& ground) {
  const QColor tint = theme::withOpacity(groupColor(groupOf(kind), palette), 0.15);
  // An invalid (default) ground falls back to the palette surface that texts contrast least with.
  const QColor under = ground.isValid() ? ground : theme::textGround(palette);
  return {tint, theme::readableOn(kindColor(kind, palette), theme::over(tint, under))};
}

QColor TypeBadge::textColor() const { return colours(kind_, palette()).text; }
QColor TypeBadge::tintColor() const { return colours(kind_, palette()).tint; }

QSize TypeBadge::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 4};
}

void TypeBadge::changeEvent(QEvent* event) {
  // Both colours are read from the palette at paint time, so a palette change only needs a
  // repaint.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void TypeBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(tintColor());
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setPen(textColor());
  painter.drawText(box.adjusted(8, 2, -8, -2), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace korvane
