#pragma once
// The display name of a message kind on a capsule tinted with its group's colour.

#include "engine/MessageModel.h"

#include <QWidget>

namespace korvane {

class TypeBadge : public QWidget {
  Q_OBJECT
 public:
  explicit TypeBadge(MessageKind kind = MessageKind::other, QWidget* parent = nullptr);

  MessageKind kind() const { return kind_; }
  void setKind(MessageKind kind);
  QString text() const;
  QColor textColor() const;
  QColor tintColor() const;

  // A badge's colours: the tint is its group's colour at 0.15; the text takes the kind's hue
  // in a shade that reads on the tint laid over `ground` (by default the surface of
  // `palette` that texts contrast least with).
  struct Colours {
    QColor tint;
    QColor text;
  };
  static Colours colours(MessageKind kind, const QPalette& palette, const QColor& ground = {});

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MessageKind kind_;
};

}  // namespace korvane
