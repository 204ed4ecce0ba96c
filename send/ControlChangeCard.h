#pragma once
// The control-change card: a controller number (stepper, or a menu of the named
// controllers), a value slider, "Send while dragging", and the "Send CC n" button,
// disabled while no destination is listed. With "Send while dragging" on, every
// change of the rounded value sends.

#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

namespace korvane {
class AppModel;
class Card;
}  // namespace korvane

namespace korvane::send {

class ProminentButton;
class Stepper;

class ControlChangeCard : public QWidget {
  Q_OBJECT
 public:
  explicit ControlChangeCard(AppModel& model, QWidget* parent = nullptr);

  Stepper* controllerStepper() const { return number_; }
  QToolButton* controllerMenu() const { return menu_; }
  QSlider* valueSlider() const { return slider_; }
  QLabel* valueLabel() const { return value_; }
  QCheckBox* liveSwitch() const { return live_; }
  ProminentButton* sendButton() const { return send_; }

  // The slider's setter: a value in 0 to 127 (fractions allowed).
  void setValue(double value);
  // The slider's steps per controller value (the slider is continuous).
  static constexpr int sliderSteps = 100;

 private:
  void refresh();
  void liveSend();

  AppModel& model_;
  Stepper* number_;
  QToolButton* menu_;
  QSlider* slider_;
  QLabel* value_;
  QCheckBox* live_;
  ProminentButton* send_;
};

}  // namespace korvane::send
