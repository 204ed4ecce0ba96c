#include "components/Style.h"

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace korvane {

Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

Style::IndicatorColours Style::indicatorColours(const QPalette& palette, bool on, bool partial, bool pressed) {
  const bool dark = theme::isDark(palette);
  IndicatorColours colours;
  if (on || partial) {
    const QColor accent = palette.color(QPalette::Highlight);
    colours.fill = pressed ? (dark ? accent.lighter(115) : accent.darker(115)) : accent;
    colours.outline = Qt::transparent;
    colours.mark = palette.color(QPalette::HighlightedText);
    return colours;
  }
  // Off: a light box on the light palette and a faint one on the dark palette, each with
  // an outline in the label colour that stands clear of the window behind it.
  const int ink = dark ? 255 : 0;
  colours.fill = dark ? QColor(255, 255, 255, pressed ? 46 : 26) : (pressed ? QColor(0, 0, 0, 20) : QColor(Qt::white));
  colours.outline = QColor(ink, ink, ink, dark ? 110 : 80);
  colours.mark = Qt::transparent;
  return colours;
}

bool Style::isBare(const QStyleOptionButton& button) { return button.text.isEmpty() && button.icon.isNull(); }

QSize Style::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                              const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if ((type == CT_CheckBox || type == CT_RadioButton) && button && isBare(*button))
    result += QSize(bareIndicatorRoom, bareIndicatorRoom);
  if (type == CT_Slider) result += QSize(2 * sliderRingRoom, 2 * sliderRingRoom);
  return result;
}

QRect Style::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  const bool checkbox = element == SE_CheckBoxIndicator || element == SE_CheckBoxFocusRect;
  const bool radio = element == SE_RadioButtonIndicator || element == SE_RadioButtonFocusRect;
  if ((checkbox || radio) && button && isBare(*button)) {
    // The box in the middle, the room for its ring around it; the ring is the indicator's.
    if (element == SE_CheckBoxFocusRect || element == SE_RadioButtonFocusRect) return {};
    const int width = pixelMetric(checkbox ? PM_IndicatorWidth : PM_ExclusiveIndicatorWidth, option, widget);
    const int height = pixelMetric(checkbox ? PM_IndicatorHeight : PM_ExclusiveIndicatorHeight, option, widget);
    return QStyle::alignedRect(option->direction, Qt::AlignCenter, QSize(width, height), option->rect);
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      // 14 at the default font, growing with a larger one.
      return std::max(14, qRound(QFontMetricsF(widget ? widget->font() : QApplication::font()).height() * 0.8));
    default: break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QColor Style::fieldOutline(const QPalette& palette) {
  if (!theme::isDark(palette)) return {};
  return QColor(255, 255, 255, 60);
}

namespace {
// The face of a button as Fusion shades it, where the ring stands least clear of it: the
// light top of its gradient on the dark palette, its dark foot on the light one.
QColor buttonFace(const QPalette& palette) {
  const QColor button = palette.color(QPalette::Button);
  return theme::isDark(palette) ? button.lighter(140) : button.darker(110);
}

// A copy of a complex control's option without the focus, when it is of that kind.
template <class Option>
std::unique_ptr<QStyleOptionComplex> withoutFocus(const QStyleOptionComplex* option) {
  const auto* typed = qstyleoption_cast<const Option*>(option);
  if (!typed) return nullptr;
  auto copy = std::make_unique<Option>(*typed);
  copy->state &= ~QStyle::State_HasFocus;
  return copy;
}

void strokeFieldOutline(const QStyleOption* option, QPainter* painter) {
  const QColor outline = Style::fieldOutline(option->palette);
  if (!outline.isValid()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.5);
  painter->setBrush(Qt::NoBrush);
  const bool focused = option->state & QStyle::State_HasFocus;
  painter->setPen(QPen(focused ? theme::withOpacity(option->palette.color(QPalette::Highlight), 0.9) : outline, 1));
  painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  painter->restore();
}
}  // namespace

bool Style::showsFocus(const QStyleOption* option, bool typing) {
  // A field shows where typing goes however it got the focus; other controls, as
  // Fusion's own do, once the keyboard has moved the focus.
  return option->state & State_HasFocus && (typing || option->state & State_KeyboardFocusChange);
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                               const QWidget* widget) const {
  const bool typing =
      control == CC_SpinBox || (control == CC_ComboBox && widget && widget->property("editable").toBool());
  const bool ringed =
      control == CC_SpinBox || control == CC_ComboBox || control == CC_Slider || control == CC_ToolButton;
  if (!ringed) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  // Fusion outlines a focused control in a pale shade of the accent, too faint on the dark
  // palette: drawn without it, the ring shows the focus.
  std::unique_ptr<QStyleOptionComplex> unfocused;
  switch (control) {
    case CC_SpinBox: unfocused = withoutFocus<QStyleOptionSpinBox>(option); break;
    case CC_ComboBox: unfocused = withoutFocus<QStyleOptionComboBox>(option); break;
    case CC_Slider: unfocused = withoutFocus<QStyleOptionSlider>(option); break;
    default: unfocused = withoutFocus<QStyleOptionToolButton>(option); break;
  }
  QProxyStyle::drawComplexControl(control, unfocused ? unfocused.get() : option, painter, widget);
  if (control == CC_SpinBox) {
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if (spin && spin->frame) strokeFieldOutline(option, painter);
  }
  if (!showsFocus(option, typing)) return;
  const QColor ground = groundOf(widget);
  // What the ring lies on: the button face, the field of an editable one, a slider's
  // room (its groove keeps clear of the ring).
  QColor fill = buttonFace(option->palette);
  if (typing) fill = option->palette.color(QPalette::Base);
  if (control == CC_Slider) fill = ground;
  const bool bare = option->state & State_AutoRaise && !(option->state & (State_MouseOver | State_Sunken | State_On));
  if (control == CC_ToolButton && bare) fill = ground;
  paintFocusRing(*painter, QRectF(option->rect), 4, fill, ground);
}

QRect Style::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                            const QWidget* widget) const {
  const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_Slider || !slider || part == SC_SliderTickmarks)
    return QProxyStyle::subControlRect(control, option, part, widget);
  // The groove and handle keep clear of the focus ring all round.
  QStyleOptionSlider inset = *slider;
  inset.rect = slider->rect.adjusted(sliderRingRoom, sliderRingRoom, -sliderRingRoom, -sliderRingRoom);
  return QProxyStyle::subControlRect(control, &inset, part, widget);
}

namespace {
bool isProminent(const QWidget* widget) { return widget && widget->property(Style::prominentProperty).toBool(); }
}  // namespace

QColor Style::prominentFill(bool enabled, bool pressed) {
  if (!enabled) return theme::withOpacity(accentColor(), 0.4);
  return pressed ? accentColor().darker(115) : accentColor();
}

QColor Style::prominentTitle(bool enabled) { return enabled ? QColor(Qt::white) : theme::withOpacity(Qt::white, 0.4); }

void Style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const {
  if (element == CE_PushButtonLabel && isProminent(widget)) {
    QStyleOptionButton button;
    if (const auto* given = qstyleoption_cast<const QStyleOptionButton*>(option)) button = *given;
    const QColor title = prominentTitle(option->state & State_Enabled);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      button.palette.setColor(group, QPalette::ButtonText, title);
    QProxyStyle::drawControl(element, &button, painter, widget);
    return;
  }
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if ((element == CE_CheckBox || element == CE_RadioButton) && button && isBare(*button)) {
    // The box in the middle of the room for its ring (Fusion would put it at the left).
    QStyleOptionButton box = *button;
    box.rect = subElementRect(element == CE_CheckBox ? SE_CheckBoxIndicator : SE_RadioButtonIndicator, button, widget);
    drawPrimitive(element == CE_CheckBox ? PE_IndicatorCheckBox : PE_IndicatorRadioButton, &box, painter, widget);
    return;
  }
  if (element == CE_PushButtonBevel && button && !isProminent(widget)) {
    // A push button, framed or flat (a prominent one rings itself over its fill), in
    // place of Fusion's pale outline.
    QStyleOptionButton unfocused = *button;
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    if (showsFocus(option)) {
      const QColor ground = groundOf(widget);
      const bool flat = button->features & QStyleOptionButton::Flat && !(option->state & (State_Sunken | State_On));
      paintFocusRing(*painter, QRectF(option->rect), 4, flat ? ground : buttonFace(option->palette), ground);
    }
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
  if (element == PE_PanelButtonCommand && isProminent(widget)) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QColor fill = prominentFill(option->state & State_Enabled, option->state & (State_Sunken | State_On));
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter->restore();
    if (showsFocus(option)) paintFocusRing(*painter, QRectF(option->rect), 5, fill, groundOf(widget));
    return;
  }
  if (element == PE_FrameLineEdit) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    strokeFieldOutline(option, painter);
    if (showsFocus(option, true))
      paintFocusRing(*painter, QRectF(option->rect), 3, option->palette.color(QPalette::Base), groundOf(widget));
    return;
  }
  if (element == PE_FrameFocusRect) {
    // Tool buttons, check boxes, the current row of a list: the one ring, over the row's
    // own colour where it has one (a selected row).
    if (!showsFocus(option) || option->rect.isEmpty()) return;
    const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
    const QColor ground = groundOf(widget);
    const QColor fill = focus && focus->backgroundColor.isValid() && focus->backgroundColor.alpha() > 0
                            ? focus->backgroundColor
                            : ground;
    paintFocusRing(*painter, QRectF(option->rect), 3, fill, ground);
    return;
  }
  const bool checkbox = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
  const bool radio = element == PE_IndicatorRadioButton;
  if (!checkbox && !radio) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const bool on = option->state & State_On;
  const bool partial = option->state & State_NoChange;
  const bool pressed = option->state & State_Sunken;
  const bool enabled = option->state & State_Enabled;
  const IndicatorColours colours = indicatorColours(option->palette, on, partial, pressed);

  const int side = std::min(option->rect.width(), option->rect.height());
  const QRectF box = QRectF(option->rect.x() + (option->rect.width() - side) / 2.0,
                            option->rect.y() + (option->rect.height() - side) / 2.0, side, side)
                         .adjusted(0.5, 0.5, -0.5, -0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (!enabled) painter->setOpacity(0.45);
  const double radius = radio ? box.width() / 2 : std::max(2.0, box.width() * 0.22);
  painter->setBrush(colours.fill);
  painter->setPen(colours.outline.alpha() > 0 ? QPen(colours.outline, 1) : Qt::NoPen);
  painter->drawRoundedRect(box, radius, radius);
  // A box without a label has its ring around it, in the room left for it.
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button && isBare(*button) && showsFocus(option)) {
    const double room = bareIndicatorRoom / 2.0;
    paintFocusRing(*painter, box.adjusted(-room, -room, room, room), radius + room, groundOf(widget));
  }

  if (colours.mark.alpha() > 0) {
    const double w = box.width();
    if (radio) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(colours.mark);
      painter->drawEllipse(box.center(), w * 0.2, w * 0.2);
    } else {
      QPen pen(colours.mark, std::max(1.5, w * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      if (partial) {
        painter->drawLine(QPointF(box.left() + w * 0.27, box.center().y()),
                          QPointF(box.right() - w * 0.27, box.center().y()));
      } else {
        QPainterPath tick;
        tick.moveTo(box.left() + w * 0.25, box.top() + w * 0.52);
        tick.lineTo(box.left() + w * 0.43, box.top() + w * 0.70);
        tick.lineTo(box.left() + w * 0.76, box.top() + w * 0.31);
        painter->drawPath(tick);
      }
    }
  }
  painter->restore();
}

void installStyle() { QApplication::setStyle(new Style); }

}  // namespace korvane
