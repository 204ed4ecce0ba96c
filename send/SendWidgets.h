#pragma once
// Small controls of the Send screen: a stepper (a number and two buttons that Tab reaches
// but a click doesn't focus, like every button here), a
// two-segment picker, the keyboard's light legend, the prominent full-width button,
// and the monospaced font at a text style's size.

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "components/Theme.h"

namespace korvane::send {

QFont monospacedFont(theme::TextStyle style);

class Stepper : public QWidget {
  Q_OBJECT
 public:
  Stepper(int minimum, int maximum, int labelWidth, QWidget* parent = nullptr);
  void setValue(int value);
  int value() const { return value_; }
  QToolButton* downButton() const { return down_; }
  QToolButton* upButton() const { return up_; }
  QLabel* label() const { return label_; }

 signals:
  // A click asked for this value (already within the range).
  void stepped(int value);

 private:
  void step(int delta);
  int minimum_;
  int maximum_;
  int value_;
  QLabel* label_;
  QToolButton* down_;
  QToolButton* up_;
};

// A number in monospaced digits, as wide as `widest` needs (at least `minimum`): the
// slider beside it keeps its length as the number changes, and a larger font cuts no digit.
class NumberLabel : public QLabel {
  Q_OBJECT
 public:
  NumberLabel(const QString& widest, int minimum, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QString widest_;
  int minimum_;
};

class SegmentedPicker : public QWidget {
  Q_OBJECT
 public:
  SegmentedPicker(const QStringList& segments, QWidget* parent = nullptr);
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  QAbstractButton* segment(int index) const;

 signals:
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QAbstractButton*> segments_;
  int current_ = 0;
};

class KeyLegend : public QWidget {
  Q_OBJECT
 public:
  KeyLegend(const QColor& colour, const QString& label, QWidget* parent = nullptr);
  void setColour(const QColor& colour);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  QColor colour_;
  QLabel* swatch_;
  QLabel* label_;
};

class ProminentButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ProminentButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvane::send
