#pragma once
// The application's widget style: Fusion, with the controls it draws too faintly on our
// palettes redrawn. Fusion outlines a checkbox or radio button in a shade of the window
// colour, which on the dark palette all but vanishes, leaving a bare tick; here they
// are drawn as the platform draws them: on, an accent-filled box with a white mark; off,
// a box with an outline in the label colour, clear in both palettes. Text fields and spin
// boxes get the same clear outline on the dark palette, where Fusion's is lost. A push
// button marked prominent is filled with the accent colour (Fusion would pale it). Focus
// shows as the one ring of FocusRing, in place of Fusion's pale outlines, standing clear
// of the control's face as well as of the window.

#include <QProxyStyle>
#include <QStyleOptionButton>

namespace korvane {

class Style : public QProxyStyle {
  Q_OBJECT
 public:
  Style();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget = nullptr) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget = nullptr) const override;
  // A slider's groove and handle keep this far from its edges, the room of its focus ring.
  static constexpr int sliderRingRoom = 4;
  // A check box or radio button without a label takes this much more room, around its box,
  // for its focus ring.
  static constexpr int bareIndicatorRoom = 8;
  static bool isBare(const QStyleOptionButton& button);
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

  // A push button whose property of this name is true is drawn prominent.
  static constexpr const char* prominentProperty = "prominent";
  // A prominent button's fill and title: the full accent colour (a shade darker while
  // pressed) and white while enabled; both at 0.4 opacity while disabled.
  static QColor prominentFill(bool enabled, bool pressed);
  static QColor prominentTitle(bool enabled);

  // Whether a control drawn with `option` shows the focus ring (FocusRing): while it has the
  // focus, for a field where text is typed, else once the keyboard has moved the focus.
  static bool showsFocus(const QStyleOption* option, bool typing = false);
};

// Sets Style as the application's style (in place of plain Fusion).
void installStyle();

}  // namespace korvane
