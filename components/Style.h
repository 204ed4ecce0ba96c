#pragma once
// The application's widget style: Fusion, with the controls it draws too faintly on our
// palettes redrawn. Fusion outlines a checkbox or radio button in a shade of the window
// colour, which on the dark palette all but vanishes, leaving a bare tick; here they
// are drawn as the platform draws them: on, an accent-filled box with a white mark; off,
// a box with an outline in the label colour, clear in both palettes. Text fields and spin
// boxes get the same clear outline on the dark palette, where Fusion's is lost.

#include <QProxyStyle>

namespace korvane {

class Style : public QProxyStyle {
  Q_OBJECT
 public:
  Style();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  // The outline of a text field or spin box in a palette, or an invalid colour where
  // Fusion's own shows clearly (the light palette).
  static QColor fieldOutline(const QPalette& palette);

  // The colours of a checkbox or radio button's box for a state, in a palette.
  struct IndicatorColours {
    QColor fill;
    QColor outline;  // transparent when none
    QColor mark;     // the tick or dot; transparent while off
  };
  static IndicatorColours indicatorColours(const QPalette& palette, bool on, bool partial, bool pressed);
};

// Sets Style as the application's style (in place of plain Fusion).
void installStyle();

}  // namespace korvane
