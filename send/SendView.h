#pragma once
// The Send screen's detail pane: in one vertical scroll area, the control boxes
// (Channel, Octave, Velocity, Note length) in up to four columns, the keyboard
// section, and the pads and control-change cards side by side or stacked as the
// width allows. It gives the window its subtitle ("Ch 1 · Vel 100", "No destination"),
// offers the All Notes Off toolbar group, plays the computer keyboard while it is on
// screen and opens the pad editor.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "send/PadEditor.h"

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QSlider;
class QToolButton;

namespace korvane {
class AppModel;
class GlassButton;
class GlassGroup;
}  // namespace korvane

namespace korvane::send {

class ControlBox;
class ControlChangeCard;
class KeyboardCapture;
class KeyboardPlayer;
class PadsCard;
class PianoKeyboard;
class SegmentedPicker;
class Stepper;

class SendView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

 public:
  explicit SendView(AppModel& model, QWidget* parent = nullptr);
  ~SendView() override;

  QString subtitle() const { return subtitle_; }
  // The toolbar group for the main window's toolbar (owned by this view).
  QWidget* toolbarControls() const;

  bool stackCards() const { return stackCards_; }
  int controlColumns() const { return controlColumns_; }
  QScrollArea* scrollArea() const { return scroll_; }
  PianoKeyboard* keyboard() const { return keyboard_; }
  PadsCard* padsCard() const { return pads_; }
  ControlChangeCard* controlChangeCard() const { return controlChange_; }
  const std::vector<ControlBox*>& controlBoxes() const { return boxes_; }
  Stepper* channelStepper() const { return channel_; }
  QToolButton* octaveDownButton() const { return octaveDown_; }
  QToolButton* octaveUpButton() const { return octaveUp_; }
  QLabel* octaveLabel() const { return octave_; }
  QSlider* velocitySlider() const { return velocity_; }
  QComboBox* noteLengthPicker() const { return noteLength_; }
  SegmentedPicker* latchPicker() const { return latch_; }
  GlassButton* allNotesOffButton() const { return allNotesOff_; }
  KeyboardCapture* capture() const { return capture_; }
  KeyboardPlayer& player() const { return *player_; }
  // The pad editor while it is open.
  PadEditor* padEditor() const { return editor_; }

  // The controls whole in one column of boxes, the first row of them in view.
  QSize minimumSizeHint() const override;
  // The least page width at which the control boxes and the whole keyboard show in a page
  // `height` high. Where no width up to `room` shows them, the least that puts the boxes
  // in the fewest rows.
  int widthToShowKeyboard(int height, int room) const;

  void setVelocity(double value);  // the velocity slider's setter
  void octaveAction(int step);
  void pressKey(int note);
  void releaseKey(int note);
  void editPads();

  static constexpr int sliderSteps = 100;

 signals:
  void subtitleChanged(const QString& subtitle);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildControlBoxes();
  QWidget* buildKeyboardSection();
  void applyWidths();
  void arrangeControlBoxes();
  void refreshSubtitle();
  void refreshControls();
  void refreshKeyboard();
  void refreshHintColour();

  AppModel& model_;
  QString subtitle_;
  QScrollArea* scroll_;
  QWidget* controlGrid_ = nullptr;
  QGridLayout* controlGridLayout_ = nullptr;
  std::vector<ControlBox*> boxes_;
  Stepper* channel_ = nullptr;
  QToolButton* octaveDown_ = nullptr;
  QToolButton* octaveUp_ = nullptr;
  QLabel* octave_ = nullptr;
  QSlider* velocity_ = nullptr;
  QLabel* velocityValue_ = nullptr;
  QComboBox* noteLength_ = nullptr;
  SegmentedPicker* latch_ = nullptr;
  QLabel* hint_ = nullptr;
  QWidget* keyboardSection_ = nullptr;
  PianoKeyboard* keyboard_ = nullptr;
  QBoxLayout* cardsRow_ = nullptr;
  PadsCard* pads_ = nullptr;
  ControlChangeCard* controlChange_ = nullptr;
  GlassGroup* toolbar_ = nullptr;
  GlassButton* allNotesOff_ = nullptr;
  std::unique_ptr<KeyboardPlayer> player_;
  KeyboardCapture* capture_ = nullptr;
  QPointer<PadEditor> editor_;
  bool stackCards_ = false;
  int controlColumns_ = 4;
};

}  // namespace korvane::send
