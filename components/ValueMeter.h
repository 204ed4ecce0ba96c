#pragma once
// A 6-point bar showing a value from 0 to 127 across the available width.

#include <QColor>
#include <QWidget>

namespace korvane {

class ValueMeter : public QWidget {
  Q_OBJECT
 public:
  explicit ValueMeter(QColor colour = {}, QWidget* parent = nullptr);

  int value() const { return value_; }
  void setValue(int value);
  void setColor(const QColor& colour);
  // The bar's width for the current value in a track `trackWidth` wide.
  static double barWidth(int value, double trackWidth);
  QString accessibleValueText() const;

  QSize sizeHint() const override { return {80, 6}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int value_ = 0;
  QColor colour_;
};

}  // namespace korvane
