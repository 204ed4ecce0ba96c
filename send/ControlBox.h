#pragma once
// A titled box around one control of the Send screen: the title in the caption font
// over the control, on the secondary background in a rounded rectangle of radius 10
// with a 1-point separator border.

#include <QLabel>
#include <QWidget>

namespace korvane::send {

class ControlBox : public QWidget {
  Q_OBJECT
 public:
  // The title is shown as given.
  ControlBox(const QString& title, QWidget* content, QWidget* parent = nullptr);
  QString title() const { return title_->text(); }
  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  QLabel* title_;
  QWidget* content_;
};

}  // namespace korvane::send
