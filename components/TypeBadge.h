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

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MessageKind kind_;
};

}  // namespace korvane
