#pragma once
// A small round light: lit in its colour with a glow while active, a dim dot
// otherwise. It lights up fast (a short spring) and fades slowly (0.4 s ease-out).

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace korvane {

class ActivityLight : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityLight(QColor colour = {}, QWidget* parent = nullptr);

  bool isActive() const { return active_; }
  void setActive(bool active);
  QColor color() const { return colour_; }
  void setColor(const QColor& colour);
  // 0 while dark, 1 while fully lit; animated between the two.
  double level() const { return level_; }
  // The animation the last change started (spring when lit, ease-out when dark).
  const QVariantAnimation& animation() const { return animation_; }

  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QColor colour_;
  bool active_ = false;
  double level_ = 0;
  QVariantAnimation animation_;
};

}  // namespace korvane
