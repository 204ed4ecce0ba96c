#pragma once
// One cell of the routing matrix, painted: the route from its row's input to its
// column's output. It shows the values the matrix gives it and reports clicks,
// context-menu choices and arrow keys; it owns nothing but its hover flag and its glow level.

#include <QAbstractButton>
#include <QVariantAnimation>

#include "components/Hoverable.h"
#include "routing/MatrixCellRules.h"

namespace korvane::routing {

class MatrixCell : public Hoverable<QAbstractButton> {
  Q_OBJECT
 public:
  MatrixCell(std::size_t row, std::size_t column, QWidget* parent = nullptr);

  // Room around the box for the glow; neighbouring boxes stand twice this apart.
  static constexpr int margin = 4;

  std::size_t row() const { return row_; }
  std::size_t column() const { return column_; }
  const CellValues& values() const { return values_; }
  QString summary() const { return summary_; }
  QRectF box() const;

  // Names, summary and loop reason change with the routes and ports; the values
  // also with selection and activity.
  void setTexts(const QString& in, const QString& out, const QString& summary, const QString& reason);
  void setValues(const CellValues& values);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void actionChosen(routing::CellAction action);
  // An arrow key: the matrix moves the focus one cell along a row or a column.
  void stepRequested(int rowStep, int columnStep);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool hitButton(const QPoint& position) const override;

 private:
  void refreshDescription();
  // ground: what the texts stand on, opaque.
  void paintGlyph(QPainter& painter, const QRectF& box, const QColor& ground);

  std::size_t row_;
  std::size_t column_;
  CellValues values_;
  QString in_, out_, summary_, reason_;
  // The symbol-over-caption stack as last laid out, and what for.
  struct Stack {
    QFont captionFont, symbolFont;
    double captionHeight = 0;
    int iconSize = 0;
    QString caption;
    double width = -1;  // the caption's
    QString fitted;  // the caption as shown
  };
  Stack stack_;
  double flowLevel_ = 0;  // 0 while not flowing, 1 while flowing; animated between the two
  QVariantAnimation flow_;
};

}  // namespace korvane::routing
