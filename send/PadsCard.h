#pragma once
// The pads card: "Pads" with an "Edit" link over one glass button per pad, in as
// many columns as the width takes. Pressing a pad plays all its notes; letting go
// ends them while notes last as long as held; a pad lights while all its notes are
// held, from wherever they were played.

#include <QVariantAnimation>
#include <QWidget>

#include <vector>

#include "model/Records.h"

class QGridLayout;

namespace korvane {
class AppModel;
class LinkButton;
class PressAndHold;
}  // namespace korvane

namespace korvane::send {

class PadButton : public QWidget {
  Q_OBJECT
 public:
  PadButton(const Pad& pad, MiddleC middleC, QWidget* parent = nullptr);
  void setPad(const Pad& pad, MiddleC middleC);
  const Pad& pad() const { return pad_; }
  void setActive(bool active);
  bool isActive() const { return active_; }
  PressAndHold* pressAndHold() const { return press_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void pressed();
  void released();
  void tapped();  // the accessibility press: play, then let go

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Space plays the pad while it is held down, as a press of the pointer does.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool spaceDown_ = false;
  Pad pad_;
  QString notesText_;
  bool active_ = false;
  double tint_ = 0;  // the accent tint shown, easing towards active
  QVariantAnimation tintAnimation_;
  PressAndHold* press_;
};

class PadsCard : public QWidget {
  Q_OBJECT
 public:
  explicit PadsCard(AppModel& model, QWidget* parent = nullptr);

  int columns() const { return columns_; }
  const std::vector<PadButton*>& buttons() const { return buttons_; }
  LinkButton* editButton() const { return edit_; }

  void pressPad(const Pad& pad);
  void releasePad(const Pad& pad);
  // The accessibility action: a press, then the release.
  void tapPad(const Pad& pad);

 signals:
  void editRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void arrange();
  void refreshActive();

  AppModel& model_;
  LinkButton* edit_;
  QWidget* grid_;
  QGridLayout* gridLayout_;
  std::vector<PadButton*> buttons_;
  int columns_ = 3;
};

}  // namespace korvane::send
