/*
 * Draws a piano keyboard whose keys light up for sent and incoming notes, and turns pointer drags
 * into pressed and released signals. The setters store their inputs and call relayout or
 * refreshLights. relayout rebuilds the key geometry and keeps one ShownLight per note on the
 * keyboard. refreshLights points each light at a new level, and a 16 ms timer repaints through
 * advance until no light is mid-change. Each paint copies a cached picture of the keys at rest,
 * then lays cached lit-key pictures over it at each light's current level. The caches are cleared
 * on relayout, middle C, palette and font changes.
 */
#include "send/PianoKeyboard.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Theme.h"
#include "engine/TextForms.h"

namespace korvane::send {

namespace {

// A light rises over lightUpMs when its target is above zero and falls over fadeOutMs when its
// target is zero, so keys light quickly and fade slowly.
constexpr int lightUpMs = 60;
constexpr int fadeOutMs = 300;
// The keys keep their own colours in both appearances.
const QColor whiteKey = QColor::fromRgbF(0.96f, 0.96f, 0.96f);
const QColor keyNameColour = QColor::fromRgbF(0, 0, 0, 0.55f);

// Square top corners, rounded bottom corners.
QPainterPath keyShape(const QRectF& rect, double radius) {
  QPainterPath path;
  // The corner radius is capped at half the key's width and height so the two bottom curves never
  // cross; a 6 radius on a key 4 wide becomes 2.
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  path.moveTo(rect.topLeft());
  path.lineTo(rect.topRight());
  path.lineTo(rect.right(), rect.bottom() - r);
  // A quadratic curve whose control point is the corner itself rounds the corner without a
  // separate arc.
  path.quadTo(rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
  path.lineTo(rect.left() + r, rect.bottom());
  path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
  path.closeSubpath();
  return path;
}

// Quadratic ease-out: most of the change happens early, so t = 0.5 already gives 0.75 of the way.
double easeOut(double t) { return 1 - (1 - t) * (1 - t); }

}  // namespace

// Eases from `from` to `to` over duration milliseconds from start. For example, with from 0, to 1,
// start 100, duration 60 and now 130, t is 0.5 and the level is 0.75.
double PianoKeyboard::ShownLight::levelAt(qint64 now) const {
  // A duration of zero marks a settled light. A moment before start clamps t to 0 and yields
  // `from`.
  if (duration <= 0 || now >= start + duration) return to;
  const double t = static_cast<double>(now - start) / duration;
  return from + (to - from) * easeOut(std::clamp(t, 0.0, 1.0));
}

PianoKeyboard::PianoKeyboard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pianoKeyboard"));
  // The unlit cache is filled transparent and the bottom corners are rounded, so the parent must
  // paint behind the widget.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(170);
  setMinimumWidth(150);
  // Tab or a click gives it the focus, and a clear ring shows it: the letter keys play it.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleDescription(keyboardAccessibleHint());
  // clock_ supplies the millisecond timestamps that ShownLight start times and levelAt are
  // measured against.
  clock_.start();
  // 16 ms gives about sixty repaints a second while a light is changing.
  animation_.setInterval(16);
  connect(&animation_, &QTimer::timeout, this, &PianoKeyboard::advance);
  refreshAccessibleName();
  // The first layout uses the size at construction; resizeEvent lays the keys out again once the
  // real size is known.
  relayout();
}

void PianoKeyboard::setBaseNote(int note) {
  // Setting the same value returns at once, so the layout and both picture caches are not rebuilt
  // needlessly.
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

// An equal map returns before refreshLights, so repeated identical updates cost no pass over the
// lights.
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
  // Only the unlit picture holds the note names, which depend on middleC_; the lit-key pictures
  // carry no text and are kept.
  unlit_ = QPixmap();
  refreshAccessibleName();
  update();
}

KeyLight PianoKeyboard::targetLight(int note) const { return keyLight(note, sent_, incoming_); }

void PianoKeyboard::refreshAccessibleName() { setAccessibleName(keyboardAccessibleName(baseNote_, middleC_)); }

void PianoKeyboard::relayout() {
  // keys_ is rebuilt from the current width and height, so the key rectangles always match the
  // widget's size.
  keys_ = layoutKeys(whiteKeyCount_, baseNote_, width(), height());
  unlit_ = QPixmap();
  // The lit-key pictures take their size from the first key of each colour, so a new layout
  // invalidates all four.
  litKeys_ = {};
  // Lights belong to notes on the keyboard: a note that left it goes dark at once.
  std::map<int, ShownLight> kept;
  for (const auto* list : {&keys_.white, &keys_.black}) {
    for (const auto& key : *list) {
      const KeyLight light = targetLight(key.note);
      const auto found = lights_.find(key.note);
      // A note already on the keyboard keeps its ShownLight so a running fade carries on. A note
      // new to the keyboard starts settled at its target (duration 0), showing its light at once
      // without animating.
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
    // A light is left alone when its level is unchanged and either the colour is the same or the
    // target is dark. A dark target therefore never replaces the colour of a fading light.
    if (target.level == shown.to && (target.source == shown.source || target.level == 0)) continue;
    // The level shown right now becomes the new starting point, so a light interrupted mid-fade
    // continues from what is on screen instead of jumping.
    const double current = shown.levelAt(now);
    shown.from = current;
    shown.to = target.level;
    shown.start = now;
    // For example, releasing a fully lit key fades it from 1 to 0 over 300 ms. At 150 ms t is 0.5,
    // so the level is 1 − 0.75 = 0.25.
    shown.duration = target.level > 0 ? lightUpMs : fadeOutMs;
    // The colour changes only when lighting up. A note switching from sent to incoming at the same
    // level therefore changes colour at once, with a flat level.
    if (target.level > 0) shown.source = target.source;
    changed = true;
  }
  if (!changed) return;
  // The timer is started only if idle; advance stops it once every light has settled.
  if (!animation_.isActive()) animation_.start();
  update();
}

void PianoKeyboard::advance() {
  const qint64 now = clock_.elapsed();
  // A light is running while now lies before its end time. Settled lights (duration 0) never
  // count, so once the last fade ends the timer stops.
  const bool running = std::any_of(lights_.begin(), lights_.end(),
                                   [now](const auto& entry) { return now < entry.second.start + entry.second.duration; });
  if (!running) animation_.stop();
  // One more repaint runs even after stopping, so the final frame shows each light at its settled
  // level.
  update();
}

QColor PianoKeyboard::lightColour(LightSource source) const {
  // Any source other than incoming, including none, takes the accent colour.
  return source == LightSource::incoming ? theme::system(theme::SystemColor::green, palette()) : accentColor();
}

void PianoKeyboard::paintUnlit(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(theme::font(theme::TextStyle::caption2, QFont::DemiBold));
  for (const auto& key : keys_.white) {
    painter.fillPath(keyShape(key.rect, 6), whiteKey);
    // The stroke is drawn on the rectangle inset by half a pixel, so the 1-pixel border falls
    // inside the key instead of straddling its edge.
    painter.strokePath(keyShape(key.rect.adjusted(0.5, 0, -0.5, -0.5), 6), QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 1));
    if (showsLabel(key.note)) {
      painter.setPen(keyNameColour);
      painter.drawText(key.rect.adjusted(0, 0, 0, -8), Qt::AlignHCenter | Qt::AlignBottom,
                       QString::fromStdString(noteName(key.note, middleC_)));
    }
  }
  for (const auto& key : keys_.black) {
    // A translucent copy 1 pixel lower acts as the black key's shadow and is drawn before the key
    // itself.
    painter.fillPath(keyShape(key.rect.translated(0, 1), 4), QColor::fromRgbF(0, 0, 0, 0.3f));
    painter.fillPath(keyShape(key.rect, 4), QColor::fromRgbF(0.12f, 0.12f, 0.12f));
  }
}

const QPixmap& PianoKeyboard::litKey(bool black, LightSource source) const {
  // Slots: 0 white sent, 1 white incoming, 2 black sent, 3 black incoming. Every source other than
  // incoming uses a sent slot.
  const int slot = (black ? 2 : 0) + (source == LightSource::incoming ? 1 : 0);
  QPixmap& pixmap = litKeys_[static_cast<std::size_t>(slot)];
  // One picture is drawn for every key of a colour, sized from the first such key, so keys of one
  // colour are taken to share one size.
  const Key* sample = black ? (keys_.black.empty() ? nullptr : &keys_.black.front())
                            : (keys_.white.empty() ? nullptr : &keys_.white.front());
  // With no keys of that colour, the slot stays a null pixmap and is returned as it is.
  if (!pixmap.isNull() || sample == nullptr) return pixmap;
  const QColor colour = lightColour(source);
  const qreal ratio = devicePixelRatioF();
  const QRectF key(glowMargin, glowMargin, sample->rect.width(), sample->rect.height());
  // The picture is the key plus glowMargin on every side: a 20×100 key gives 32×112 points, times
  // the device pixel ratio for sharp output.
  pixmap = QPixmap((key.size() + QSizeF(2 * glowMargin, 2 * glowMargin)).toSize() * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (black) {
    // The glow around a lit black key, then the key in the light's colour.
    for (int ring = 3; ring >= 1; --ring) {
      // With glowMargin 6 the rings grow by 6, 4 and 2. Each is drawn at 0.7/3 opacity, so the
      // band nearest the key stacks three layers and the outermost band one.
      const double grow = glowMargin * ring / 3.0;
      painter.fillPath(keyShape(key.adjusted(-grow, -grow, grow, grow), 4 + grow), theme::withOpacity(colour, 0.7 / 3));
    }
    painter.fillPath(keyShape(key, 4), colour);
  } else {
    // Inside the border, which stays as it is.
    painter.fillPath(keyShape(key.adjusted(1, 0, -1, -1), 5), colour);
  }
  return pixmap;
}

void PianoKeyboard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The keys at rest are drawn once per size, base note, naming and palette; a paint
  // lays them down in one copy and lays each lit key's light over them at its level.
  const qreal ratio = devicePixelRatioF();
  // The cache is rebuilt when cleared or when the widget's size in device pixels changes, which
  // also catches a change of pixel ratio.
  if (unlit_.isNull() || unlit_.size() != size() * ratio) {
    unlit_ = QPixmap(size() * ratio);
    unlit_.setDevicePixelRatio(ratio);
    // A transparent fill lets whatever is behind the rounded corners show through.
    unlit_.fill(Qt::transparent);
    QPainter cache(&unlit_);
    paintUnlit(cache);
  }
  painter.drawPixmap(0, 0, unlit_);

  const qint64 now = clock_.elapsed();
  // Notes without a ShownLight read as level 0 and leave source untouched.
  const auto levelOf = [&](int note, LightSource& source) {
    const auto found = lights_.find(note);
    if (found == lights_.end()) return 0.0;
    source = found->second.source;
    return found->second.levelAt(now);
  };
  bool whiteLit = false;
  for (const auto& key : keys_.white) {
    LightSource source = LightSource::none;
    const double level = levelOf(key.note, source);
    if (level <= 0) continue;
    painter.setOpacity(level);
    // Shifting by glowMargin up and left lines the key inside the picture up with key.rect.
    painter.drawPixmap(key.rect.topLeft() - QPointF(glowMargin, glowMargin), litKey(false, source));
    whiteLit = true;
    if (showsLabel(key.note)) {
      // The light covers the label as much as its level; the label comes back as much, in
      // a shade that reads on the key as lit now (white on a fully lit key).
      const QColor lit = theme::over(theme::withOpacity(lightColour(source), level), whiteKey);
      painter.setOpacity(1);
      painter.setFont(theme::font(theme::TextStyle::caption2, QFont::DemiBold));
      painter.setPen(theme::readableOn(keyNameColour, lit));
      painter.drawText(key.rect.adjusted(0, 0, 0, -8), Qt::AlignHCenter | Qt::AlignBottom,
                       QString::fromStdString(noteName(key.note, middleC_)));
    }
  }
  painter.setOpacity(1);
  // Black keys lie over the white ones: lay them down again where a white key lit up.
  if (whiteLit) {
    for (const auto& key : keys_.black) {
      // The area reaches 1 pixel past each side and 2 below, covering the 1-pixel-lower shadow and
      // the antialiased edges that a white key's light may have painted over.
      const QRectF area = key.rect.adjusted(-1, 0, 1, 2);
      // The source rectangle is in the cache's device pixels, hence the scaling by ratio.
      painter.drawPixmap(area, unlit_, QRectF(area.topLeft() * ratio, area.size() * ratio));
    }
  }
  for (const auto& key : keys_.black) {
    LightSource source = LightSource::none;
    const double level = levelOf(key.note, source);
    if (level <= 0) continue;
    painter.setOpacity(level);
    // Lit black keys come last so their glow lies over the neighbouring white keys.
    painter.drawPixmap(key.rect.topLeft() - QPointF(glowMargin, glowMargin), litKey(true, source));
  }
  // Over the white keys (in both appearances), with the window around them.
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 6, whiteKey, groundOf(this), 3);
}

void PianoKeyboard::resizeEvent(QResizeEvent* event) {
  // The base handler runs first, then relayout uses the new width and height.
  QWidget::resizeEvent(event);
  relayout();
}

void PianoKeyboard::dragChanged(QPointF location) {
  const std::optional<int> hit = keyAt(keys_, location);
  // Moving within the same key, or staying off the keys, emits nothing.
  if (hit == activeNote_) return;
  // The old note is released before the new one is pressed, so a slide never holds two keys.
  if (activeNote_) emit released(*activeNote_);
  activeNote_ = hit;
  if (hit) emit pressed(*hit);
}

void PianoKeyboard::dragEnded() {
  // std::exchange clears activeNote_ before the signal goes out, so a reentrant dragEnded finds
  // nothing left to release.
  if (activeNote_) emit released(*std::exchange(activeNote_, std::nullopt));
}

void PianoKeyboard::mousePressEvent(QMouseEvent* event) {
  // Only the left button starts a drag; other buttons are ignored.
  if (event->button() != Qt::LeftButton) return;
  dragChanged(event->position());
}

void PianoKeyboard::mouseMoveEvent(QMouseEvent* event) {
  // buttons() reports the buttons held during the move, so plain hovering plays nothing.
  if (event->buttons() & Qt::LeftButton) dragChanged(event->position());
}

void PianoKeyboard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragEnded();
}

void PianoKeyboard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hiding ends the drag so no note stays pressed while the keyboard cannot be seen.
  dragEnded();
}

bool PianoKeyboard::event(QEvent* event) {
  // Another window took the pointer: the release will never arrive here.
  if (event->type() == QEvent::WindowDeactivate) dragEnded();
  return QWidget::event(event);
}

void PianoKeyboard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    unlit_ = QPixmap();
    litKeys_ = {};
    update();
  }
}

}  // namespace korvane::send
