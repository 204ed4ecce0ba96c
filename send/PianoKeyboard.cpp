#include "send/PianoKeyboard.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "components/Colors.h"
#include "components/Theme.h"
#include "engine/TextForms.h"

namespace korvane::send {

namespace {

constexpr int lightUpMs = 60;
constexpr int fadeOutMs = 300;

// Square top corners, rounded bottom corners.
QPainterPath keyShape(const QRectF& rect, double radius) {
  QPainterPath path;
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  path.moveTo(rect.topLeft());
  path.lineTo(rect.topRight());
  path.lineTo(rect.right(), rect.bottom() - r);
  path.quadTo(rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
  path.lineTo(rect.left() + r, rect.bottom());
  path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
  path.closeSubpath();
  return path;
}

double easeOut(double t) { return 1 - (1 - t) * (1 - t); }

}  // namespace

double PianoKeyboard::ShownLight::levelAt(qint64 now) const {
  if (duration <= 0 || now >= start + duration) return to;
  const double t = static_cast<double>(now - start) / duration;
  return from + (to - from) * easeOut(std::clamp(t, 0.0, 1.0));
}

PianoKeyboard::PianoKeyboard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pianoKeyboard"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(170);
  setMinimumWidth(150);
  setAccessibleDescription(keyboardAccessibleHint());
  clock_.start();
  animation_.setInterval(16);
  connect(&animation_, &QTimer::timeout, this, &PianoKeyboard::advance);
  refreshAccessibleName();
  relayout();
}

void PianoKeyboard::setBaseNote(int note) {
  if (note == baseNote_) return;
  baseNote_ = note;
  relayout();
  refreshAccessibleName();
}

void PianoKeyboard::setWhiteKeyCount(int count) {
  if (count == whiteKeyCount_) return;
  whiteKeyCount_ = count;
  relayout();
}

void PianoKeyboard::setSent(const std::map<int, int>& sent) {
  if (sent == sent_) return;
  sent_ = sent;
  refreshLights();
}

void PianoKeyboard::setIncoming(const std::map<int, int>& incoming) {
  if (incoming == incoming_) return;
  incoming_ = incoming;
  refreshLights();
}

void PianoKeyboard::setMiddleC(MiddleC middleC) {
  if (middleC == middleC_) return;
  middleC_ = middleC;
  refreshAccessibleName();
  update();
}

KeyLight PianoKeyboard::targetLight(int note) const { return keyLight(note, sent_, incoming_); }

void PianoKeyboard::refreshAccessibleName() { setAccessibleName(keyboardAccessibleName(baseNote_, middleC_)); }

void PianoKeyboard::relayout() {
  keys_ = layoutKeys(whiteKeyCount_, baseNote_, width(), height());
  // Lights belong to notes on the keyboard: a note that left it goes dark at once.
  std::map<int, ShownLight> kept;
  for (const auto* list : {&keys_.white, &keys_.black}) {
    for (const auto& key : *list) {
      const KeyLight light = targetLight(key.note);
      const auto found = lights_.find(key.note);
      kept[key.note] = found != lights_.end() ? found->second
                                              : ShownLight{light.source, light.level, light.level, 0, 0};
    }
  }
  lights_ = std::move(kept);
  refreshLights();
  update();
}

void PianoKeyboard::refreshLights() {
  const qint64 now = clock_.elapsed();
  bool changed = false;
  for (auto& [note, shown] : lights_) {
    const KeyLight target = targetLight(note);
    if (target.level == shown.to && (target.source == shown.source || target.level == 0)) continue;
    const double current = shown.levelAt(now);
    shown.from = current;
    shown.to = target.level;
    shown.start = now;
    shown.duration = target.level > 0 ? lightUpMs : fadeOutMs;
    if (target.level > 0) shown.source = target.source;
    changed = true;
  }
  if (!changed) return;
  if (!animation_.isActive()) animation_.start();
  update();
}

void PianoKeyboard::advance() {
  const qint64 now = clock_.elapsed();
  const bool running = std::any_of(lights_.begin(), lights_.end(),
                                   [now](const auto& entry) { return now < entry.second.start + entry.second.duration; });
  if (!running) animation_.stop();
  update();
}

void PianoKeyboard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qint64 now = clock_.elapsed();
  const QColor accent = accentColor();
  const QColor green = theme::system(theme::SystemColor::green, palette());
  const auto colourOf = [&](LightSource source) { return source == LightSource::incoming ? green : accent; };
  const auto levelOf = [&](int note, LightSource& source) {
    const auto found = lights_.find(note);
    if (found == lights_.end()) return 0.0;
    source = found->second.source;
    return found->second.levelAt(now);
  };

  QFont labelFont = theme::font(theme::TextStyle::caption2, QFont::DemiBold);
  painter.setFont(labelFont);
  for (const auto& key : keys_.white) {
    const QPainterPath shape = keyShape(key.rect, 6);
    painter.fillPath(shape, QColor::fromRgbF(0.96f, 0.96f, 0.96f));
    LightSource source = LightSource::none;
    const double level = levelOf(key.note, source);
    if (level > 0) painter.fillPath(shape, theme::withOpacity(colourOf(source), level));
    painter.strokePath(keyShape(key.rect.adjusted(0.5, 0, -0.5, -0.5), 6),
                       QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 1));
    if (showsLabel(key.note)) {
      painter.setPen(QColor::fromRgbF(0, 0, 0, 0.55f));
      painter.drawText(key.rect.adjusted(0, 0, 0, -8), Qt::AlignHCenter | Qt::AlignBottom,
                       QString::fromStdString(noteName(key.note, middleC_)));
    }
  }
  for (const auto& key : keys_.black) {
    const QPainterPath shape = keyShape(key.rect, 4);
    LightSource source = LightSource::none;
    const double level = levelOf(key.note, source);
    if (level > 0) {
      // The glow: the light's colour spreading 6 × level points around the key.
      const QColor glow = colourOf(source);
      const double radius = 6 * level;
      for (int ring = 3; ring >= 1; --ring) {
        const double grow = radius * ring / 3;
        painter.fillPath(keyShape(key.rect.adjusted(-grow, -grow, grow, grow), 4 + grow),
                         theme::withOpacity(glow, 0.7 * level / 4));
      }
    } else {
      painter.fillPath(keyShape(key.rect.translated(0, 1), 4), QColor::fromRgbF(0, 0, 0, 0.3f));
    }
    painter.fillPath(shape, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    if (level > 0) painter.fillPath(shape, theme::withOpacity(colourOf(source), level));
  }
}

void PianoKeyboard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void PianoKeyboard::dragChanged(QPointF location) {
  const std::optional<int> hit = keyAt(keys_, location);
  if (hit == activeNote_) return;
  if (activeNote_) emit released(*activeNote_);
  activeNote_ = hit;
  if (hit) emit pressed(*hit);
}

void PianoKeyboard::dragEnded() {
  if (activeNote_) emit released(*std::exchange(activeNote_, std::nullopt));
}

void PianoKeyboard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragChanged(event->position());
}

void PianoKeyboard::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) dragChanged(event->position());
}

void PianoKeyboard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragEnded();
}

void PianoKeyboard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  dragEnded();
}

bool PianoKeyboard::event(QEvent* event) {
  // Another window took the pointer: the release will never arrive here.
  if (event->type() == QEvent::WindowDeactivate) dragEnded();
  return QWidget::event(event);
}

void PianoKeyboard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) update();
}

}  // namespace korvane::send
