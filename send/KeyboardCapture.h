#pragma once
// While the Send view is on screen, the computer keyboard plays it: an application
// event filter sees every key event at its first stop, the window, hands it to the
// handler when the rules allow (the view's own window is active, no modal dialog,
// no text field focused, see ComputerKeyRules) and swallows what the handler used,
// before any list or combo box sees it. Installed by start(), removed by stop().

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "send/ComputerKeyRules.h"

namespace korvane::send {

class KeyboardCapture : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<bool(const ComputerKey&)>;
  // The capture serves the window that shows `view`, whichever window had the focus
  // when it started.
  KeyboardCapture(QWidget* view, Handler handler);
  ~KeyboardCapture() override;

  void start();
  void stop();
  bool isInstalled() const { return installed_; }

  // A widget the user types into: text fields, text views, spin boxes, editable combo boxes.
  static bool takesText(const QWidget* widget);
  // On X11, whether the key with this native code is down on the keyboard now;
  // none where the platform can't tell.
  static std::optional<bool> isPhysicallyDown(quint32 nativeScanCode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> view_;
  Handler handler_;
  bool installed_ = false;
  RepeatTracker repeats_;
};

}  // namespace korvane::send
