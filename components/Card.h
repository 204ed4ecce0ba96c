#pragma once
// A rounded card (corner radius 12) on the secondary background, with a 1-point inner
// separator border and 16 points of padding around its content; and the painter of
// every rounded card and glass pad.

#include <QColor>
#include <QRectF>
#include <QVBoxLayout>
#include <QWidget>

class QPainter;

namespace korvane {

// Paints the layers of a rounded shape on one outline, in the order they are called:
//   CardPainter(painter, box, 10).fill(ground).fill(wash).innerBorder(edge);
class CardPainter {
 public:
  CardPainter(QPainter& painter, const QRectF& outline, double radius)
      : painter_(painter), outline_(outline), radius_(radius) {}
  // Fills the outline.
  CardPainter& fill(const QColor& colour);
  // A 1-pixel line wholly inside the outline, its corners following the outline's.
  CardPainter& innerBorder(const QColor& colour);
  // A 1-pixel line centred on the outline.
  CardPainter& border(const QColor& colour);

 private:
  QPainter& painter_;
  QRectF outline_;
  double radius_;
};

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
