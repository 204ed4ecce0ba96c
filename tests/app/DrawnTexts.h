#pragma once
// Every text a window draws, and how well it reads. The window is painted once onto a
// recorder that notes where each text goes and in which font, and once as the screen
// shows it; each text's contrast is then measured on the shown pixels within its box.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QWidget;

namespace korvane::testing {

// WCAG's contrast ratio of two opaque colours.
double contrastRatio(QRgb a, QRgb b);

// The contrast of a text as drawn: within `box` of `image` (in the image's pixels), the
// background is the most frequent colour and the text the pixel that differs from it most.
double drawnContrast(const QImage& image, const QRect& box);

struct DrawnText {
  QString text;
  QRectF box;          // what the clip lets show of it, in the window's coordinates
  double shown = 1;    // the part of the text's whole box that shows
  QWidget* widget;     // the innermost widget under the text's middle
  bool large = false;  // 24 px, or 18.66 px and bold: 3:1 is enough
};

// The texts `window` draws now, in painting order (later texts lie over earlier ones).
std::vector<DrawnText> drawnTexts(QWidget& window);

struct MeasuredText {
  DrawnText drawn;
  double ratio;
};

// Each text `window` draws, with its contrast on what the screen shows. Texts of
// disabled controls, which may stay fainter, and texts mostly scrolled or cut away are
// left out.
std::vector<MeasuredText> measuredTexts(QWidget& window);

}  // namespace korvane::testing
