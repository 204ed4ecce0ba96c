#pragma once
// Press-and-hold on any widget: `onPress` once when a press starts (however far the
// pointer then moves), `onRelease` once when it ends, wherever the pointer is then,
// or when the host loses the pointer (hidden, its window deactivated).
// The host widget draws itself scaled by `scale()` (0.97 while down, animated over
// 0.08 s with an ease-out); QWidget has no transform of its own.

#include <QObject>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace korvane {

class PressAndHold : public QObject {
  Q_OBJECT
 public:
  PressAndHold(QWidget* host, std::function<void()> onPress, std::function<void()> onRelease);

  bool isDown() const { return isDown_; }
  double scale() const { return scale_; }

 signals:
  void downChanged(bool isDown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setDown(bool down);
  QWidget* host_;
  std::function<void()> onPress_;
  std::function<void()> onRelease_;
  bool isDown_ = false;
  double scale_ = 1.0;
  QVariantAnimation animation_;
};

}  // namespace korvane
