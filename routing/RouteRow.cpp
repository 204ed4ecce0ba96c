/*
 * Paints one route-list row and its status dot. StatusDot fades between a resting and a flowing
 * look by animating level_ between 0 and 1, quickly (50 ms) when traffic starts and slowly (400
 * ms) when it stops, and paintEvent mixes fill and ring opacity by that level. RouteRow caches the
 * title, caption, status and enabled flag it gets from setRoute, repainting only when one of them
 * changes, and places its dot and checkbox by hand in resizeEvent. Its checkbox writes to the
 * model and then re-reads the route, so the box shows the stored value.
 */
#include "routing/RouteRow.h"

#include <QCheckBox>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "components/Colors.h"
#include "components/Theme.h"
#include "model/AppModel.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;

constexpr int dotBox = 12;   // an 8-point dot with 2 of padding
constexpr int rowSpacing = 10;
}  // namespace

// ---- StatusDot ----

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) {
  setFixedSize(dotBox, dotBox);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // Each animation frame stores the level and repaints the dot; that repaint also reaches the
    // row under the dot's box, which is why the row's paintEvent checks its region.
    level_ = value.toDouble();
    update();
  });
}

void StatusDot::setState(const QColor& colour, bool flowing) {
  if (colour != colour_) {
    colour_ = colour;
    update();
  }
  // A colour change alone repaints without touching the animation; only a change of flowing
  // restarts it.
  if (flowing == flowing_) return;
  flowing_ = flowing;
  animation_.stop();
  // Starting from the current level rather than 0 or 1 lets a reversal in mid-fade carry on from
  // where the dot is.
  animation_.setStartValue(level_);
  animation_.setEndValue(flowing ? 1.0 : 0.0);
  animation_.setDuration(flowing ? 50 : 400);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  animation_.start();
}

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(2, 2, 8, 8);
  // Fill goes linearly from 0.75 at level 0 to 1.0 at level 1; at level 0.5 it is 0.875.
  const double fill = dotFillOpacity(false) + (dotFillOpacity(true) - dotFillOpacity(false)) * level_;
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::withOpacity(colour_, fill));
  painter.drawEllipse(circle);
  // Ring opacity is 0.6 times the level and is skipped at or below 0.01, so a resting dot draws no
  // ring.
  const double ring = dotRingOpacity(true) * level_;
  if (ring > 0.01) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme::withOpacity(Qt::white, ring), 1));
    // Inset by half a point so the one-point pen lies inside the filled circle's edge.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

// ---- RouteRow ----

RouteRow::RouteRow(AppModel& model, QUuid routeID, QWidget* parent)
    : QWidget(parent), model_(model), id_(routeID), dot_(new StatusDot(this)), enabled_(new QCheckBox(this)) {
  enabled_->setAccessibleName(tr("Enable route"));
  enabled_->setToolTip(tr("Enable route"));
  // The list is one stop for Tab (arrows pick the route); the inspector's switch enables it.
  enabled_->setFocusPolicy(Qt::NoFocus);
  // toggled also fires on programmatic changes, so setRoute and setEnabledAction block the box's
  // signals when they set it and only user clicks reach the model.
  connect(enabled_, &QCheckBox::toggled, this, &RouteRow::setEnabledAction);
}

QSize RouteRow::sizeHint() const {
  const QFontMetrics title(theme::font(TextStyle::body));
  const QFontMetrics caption(theme::font(TextStyle::caption));
  // Height is the taller of the checkbox and the two text lines (title, a 1-point gap, caption)
  // plus 8 of padding; the width of 180 is a fixed preference.
  return {180, std::max(enabled_->sizeHint().height(), title.height() + 1 + caption.height()) + 8};
}

void RouteRow::setRoute(const Route& route, RouteStatus status, const QString& summary, bool flowing) {
  const QString title = routeTitle(route);
  const RowCaption caption = rowCaption(status, summary);
  // Only a change in what is painted or announced triggers a repaint; the dot and checkbox are set
  // on every call, the dot's setState skipping values it already has.
  if (title != title_ || caption != caption_ || status != status_ || route.isEnabled != routeEnabled_) {
    title_ = title;
    caption_ = caption;
    status_ = status;
    routeEnabled_ = route.isEnabled;
    setAccessibleName(title_);
    setAccessibleDescription(caption_.text);
    update();
  }
  dot_->setState(statusColor(statusDotColour(status), palette()), flowing);
  const QSignalBlocker blocker(enabled_);
  enabled_->setChecked(route.isEnabled);
}

// Keeps the dot's current colour, so only the fade changes.
void RouteRow::setFlowing(bool flowing) { dot_->setState(dot_->color(), flowing); }

void RouteRow::setRowSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void RouteRow::setEnabledAction(bool on) {
  // If the route is no longer in the model, the loop finds nothing and the box keeps the state the
  // click gave it.
  model_.setRouteEnabled(id_, on);
  // A refused change leaves the box showing what the model holds.
  for (const Route& route : model_.routes()) {
    if (route.id != id_) continue;
    const QSignalBlocker blocker(enabled_);
    enabled_->setChecked(route.isEnabled);
    break;
  }
}

void RouteRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The dot colour is resolved against the palette, so a palette change recomputes it from the
  // cached status.
  if (event->type() == QEvent::PaletteChange) {
    dot_->setState(statusColor(statusDotColour(status_), palette()), dot_->isFlowing());
    update();
  }
}

void RouteRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize box = enabled_->sizeHint();
  // The checkbox sits 6 points from the right edge, centred vertically; the dot 6 points from the
  // left.
  enabled_->setGeometry(width() - 6 - box.width(), (height() - box.height()) / 2, box.width(), box.height());
  dot_->move(6, (height() - dotBox) / 2);
}

void RouteRow::paintEvent(QPaintEvent* event) {
  const QSize box = enabled_->sizeHint();
  const int right = width() - 6;

  const QFont titleFont = theme::font(TextStyle::body);
  const QFont captionFont = theme::font(TextStyle::caption);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics captionMetrics(captionFont);
  // Texts start after the 6-point margin, the dot's box and the row spacing: 6 + 12 + 10 = 28.
  const int left = 6 + dotBox + rowSpacing;
  // Leaves 4 points before the checkbox and never goes negative on a very narrow row.
  const int textWidth = std::max(0, right - box.width() - 4 - left);
  // The title, 1-point gap and caption are centred as one block in the row's height.
  const int top = (height() - titleMetrics.height() - 1 - captionMetrics.height()) / 2;
  // The status dot's animation repaints the row under the dot alone, many times a
  // second: the texts are laid out only when some of them are to be painted.
  if (!event->region().intersects(QRect(left, top, textWidth, titleMetrics.height() + 1 + captionMetrics.height())))
    return;
  QPainter painter(this);
  const QPalette& pal = palette();
  painter.setFont(titleFont);
  // A disabled route's title uses the secondary colour; a selected row draws both lines in the
  // selected-text colour instead.
  const QColor titleColour = theme::semantic(routeEnabled_ ? Semantic::primary : Semantic::secondary, pal);
  const QColor captionColour = caption_.orange ? textColor(theme::system(theme::SystemColor::orange, pal), pal)
                                               : theme::semantic(Semantic::secondary, pal);
  painter.setPen(selected_ ? theme::selectedText(pal) : titleColour);
  painter.drawText(QRect(left, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title_, Qt::ElideRight, textWidth));
  painter.setFont(captionFont);
  painter.setPen(selected_ ? theme::selectedText(pal) : captionColour);
  painter.drawText(QRect(left, top + titleMetrics.height() + 1, textWidth, captionMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(caption_.text, Qt::ElideRight, textWidth));
}

}  // namespace korvane::routing
