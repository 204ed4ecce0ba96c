#pragma once
// A rounded card (corner radius 12) on the secondary background, with a 1-point inner
// separator border and 16 points of padding around its content.

#include <QVBoxLayout>
#include <QWidget>

namespace korvane {

class Card : public QWidget {
  Q_OBJECT
 public:
  explicit Card(QWidget* parent = nullptr);
  // The content goes into this layout, leading-aligned.
  QVBoxLayout* contentLayout() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QVBoxLayout* layout_;
};

}  // namespace korvane
