/*
 * Finds each text a window draws and measures its contrast on screen. drawnTexts renders the
 * window onto a RecordingDevice, whose RecordingEngine paints nothing. Instead the engine records
 * each non-blank text item with its clipped device box, the fraction of it that shows, and whether
 * its font counts as large. It then pins each text to the child widget under its box's centre.
 * measuredTexts grabs the real pixels and keeps texts of enabled widgets that are at least half
 * shown, then runs drawnContrast on each box scaled to image pixels.
 */
#include "tests/app/DrawnTexts.h"

#include "components/Theme.h"

#include <QFontInfo>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace korvane::testing {

double contrastRatio(QRgb a, QRgb b) { return theme::contrast(QColor::fromRgb(a), QColor::fromRgb(b)); }

double drawnContrast(const QImage& image, const QRect& box) {
  const QRect inside = box & image.rect();
  if (inside.isEmpty()) return 0;
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  // Starting at 1 means a box of one colour yields 1.
  double best = 1;
  for (const auto& [colour, count] : counts) best = std::max(best, contrastRatio(colour, background));
  return best;
}

namespace {

// Notes each text item with its box in device coordinates, cut to what the clip lets through;
// draws nothing.
class RecordingEngine : public QPaintEngine {
 public:
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<DrawnText> texts;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawPoints(const QPointF*, int) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    if (item.text().trimmed().isEmpty()) return;
    // The box is built from the baseline: its top is ascent above `at`, and its height spans
    // ascent plus descent.
    const QRectF local(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    const QRectF whole = state->transform().mapRect(local);
    QRectF box = whole;
    // clipBoundingRect is in the painter's logical coordinates, so it goes through the same
    // transform as the text before cutting.
    if (painter()->hasClipping()) box &= state->transform().mapRect(painter()->clipBoundingRect());
    // The system clip is already in device coordinates and is used untransformed.
    if (!systemClip().isEmpty()) box &= QRectF(systemClip().boundingRect());
    // Drops texts clipped away entirely, along with slivers under one pixel in either direction.
    if (box.width() < 1 || box.height() < 1) return;
    const QFontInfo info(item.font());
    const bool large = info.pixelSize() >= 24 || (info.pixelSize() >= 18.66 && item.font().bold());
    // For example, a 100×20 whole box cut to 100×10 gives shown = 0.5.
    const double shown = box.width() * box.height() / (whole.width() * whole.height());
    texts.push_back({item.text(), box, shown, nullptr, large});
  }
};

class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(const QWidget& like) : like_(like) {}
  // paintEngine is const, which is why engine_ is mutable.
  QPaintEngine* paintEngine() const override { return &engine_; }
  RecordingEngine& engine() { return engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return like_.width();
      case PdmHeight: return like_.height();
      // A ratio of 1 keeps recorded boxes in the widget's logical pixels; measuredTexts later
      // scales them by the grabbed image's ratio.
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      case PdmWidthMM: return like_.widthMM();
      case PdmHeightMM: return like_.heightMM();
      case PdmDpiX: return like_.logicalDpiX();
      case PdmDpiY: return like_.logicalDpiY();
      case PdmPhysicalDpiX: return like_.physicalDpiX();
      case PdmPhysicalDpiY: return like_.physicalDpiY();
      case PdmNumColors: return std::numeric_limits<int>::max();
      case PdmDepth: return 32;
    }
    return 0;
  }

 private:
  const QWidget& like_;
  mutable RecordingEngine engine_;
};

}  // namespace

std::vector<DrawnText> drawnTexts(QWidget& window) {
  RecordingDevice device(window);
  window.render(&device);
  std::vector<DrawnText> texts = std::move(device.engine().texts);
  for (DrawnText& text : texts) {
    // childAt returns null where no child lies, and the window itself is used then.
    QWidget* under = window.childAt(text.box.center().toPoint());
    text.widget = under != nullptr ? under : &window;
  }
  return texts;
}

std::vector<MeasuredText> measuredTexts(QWidget& window) {
  const std::vector<DrawnText> texts = drawnTexts(window);
  const QImage image = window.grab().toImage();
  const double scale = image.devicePixelRatio();
  std::vector<MeasuredText> measured;
  for (const DrawnText& text : texts) {
    if (!text.widget->isEnabled() || text.shown < 0.5) continue;
    const QRectF box = text.box;
    // Fractional edges widen outward, and the right and bottom edges become inclusive pixels. For
    // example, at scale 2 a box spanning x 10.25–20.5 becomes pixels 20 to ceil(41)−1 = 40.
    const QRect pixels(QPoint(int(std::floor(box.left() * scale)), int(std::floor(box.top() * scale))),
                       QPoint(int(std::ceil(box.right() * scale)) - 1, int(std::ceil(box.bottom() * scale)) - 1));
    measured.push_back({text, drawnContrast(image, pixels)});
  }
  return measured;
}

}  // namespace korvane::testing
