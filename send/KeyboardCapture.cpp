#include "send/KeyboardCapture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace korvane::send {

KeyboardCapture::KeyboardCapture(QWidget* view, Handler handler)
    : QObject(view), view_(view), handler_(std::move(handler)) {}

KeyboardCapture::~KeyboardCapture() { stop(); }

void KeyboardCapture::start() {
  if (installed_) return;
  qApp->installEventFilter(this);
  installed_ = true;
}

void KeyboardCapture::stop() {
  if (!installed_) return;
  qApp->removeEventFilter(this);
  installed_ = false;
}

bool KeyboardCapture::takesText(const QWidget* widget) {
  if (widget == nullptr) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)) {
    return true;
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

bool KeyboardCapture::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !handler_ || !view_) return false;
  // One key event passes this filter several times (the window, the focus widget,
  // its parents): only its first stop, the window, counts.
  if (!watched->isWindowType()) return false;
  auto* window = static_cast<QWindow*>(watched);
  const QWidget* viewWindow = view_->window();
  KeyContext context;
  context.toWindow = true;
  context.windowIsActive = QGuiApplication::focusWindow() == window;
  context.modalOpen = QApplication::activeModalWidget() != nullptr;
  context.isViewWindow = viewWindow != nullptr && viewWindow->windowHandle() == window;
  context.focusTakesText = takesText(QApplication::focusWidget());
  if (!shouldHandle(context)) return false;

  const auto* keyEvent = static_cast<QKeyEvent*>(event);
  ComputerKey key;
  key.character = keyCharacter(keyEvent->key(), keyEvent->text());
  if (key.character.isNull()) return false;
  key.isDown = type == QEvent::KeyPress;
  key.isRepeat = keyEvent->isAutoRepeat();
  key.modifiers = keyEvent->modifiers();
  return handler_(key);
}

}  // namespace korvane::send
