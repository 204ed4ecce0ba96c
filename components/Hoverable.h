#pragma once
// A painted control that knows whether the pointer rests on it, for its hover fill:
// on when the pointer enters (never while the control is disabled), off when it leaves,
// and repainted at each change. `Widget` is the Qt class the control derives from.

#include <QEnterEvent>
#include <QEvent>

namespace korvane {

template <class Widget>
class Hoverable : public Widget {
 public:
  using Widget::Widget;
  bool isHovering() const { return hovering_; }

 protected:
  void enterEvent(QEnterEvent* event) override {
    hovering_ = this->isEnabled();
    this->update();
    Widget::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    hovering_ = false;
    this->update();
    Widget::leaveEvent(event);
  }
  // For a control that drops its hover fill when it turns disabled under the pointer.
  void clearHover() { hovering_ = false; }

 private:
  bool hovering_ = false;
};

}  // namespace korvane
