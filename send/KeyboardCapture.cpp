/*
 * Watches key presses and releases application-wide and turns them into ComputerKey values for the
 * handler. eventFilter gathers the window, focus and modal state for shouldHandle, maps the key to
 * a character, and asks the RepeatTracker whether the event is an auto-repeat. start and stop keep
 * the filter installed at most once, and the destructor removes it. Returning the handler's result
 * is what swallows a used key.
 */
#include "send/KeyboardCapture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <cstdlib>

#ifdef KORVANE_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace korvane::send {

// Parented to the view, so the capture is deleted along with it, and its destructor then removes
// the filter.
KeyboardCapture::KeyboardCapture(QWidget* view, Handler handler)
    : QObject(view), view_(view), handler_(std::move(handler)) {}

KeyboardCapture::~KeyboardCapture() { stop(); }

void KeyboardCapture::start() {
  // The installed_ flag stops a second start from installing the filter twice. It also makes stop
  // do nothing when no filter is installed.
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
  // A combo box counts only when it is editable. A plain one takes no typed text, so keys still
  // play while it has the focus.
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

std::optional<bool> KeyboardCapture::isPhysicallyDown(quint32 nativeScanCode) {
#ifdef KORVANE_HAVE_XCB
  // The X11 keymap is a 256-bit bitmap of key codes, so codes above 255, and 0 for no code, give
  // none.
  if (nativeScanCode == 0 || nativeScanCode > 255) return std::nullopt;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
  if (reply == nullptr) return std::nullopt;
  // Key code n is bit n % 8 of byte n / 8. For example, code 38 is bit 6 of byte 4.
  const bool down = (reply->keys[nativeScanCode / 8] & (1u << (nativeScanCode % 8))) != 0;
  // The xcb reply is malloc-allocated, so it is released with free.
  std::free(reply);
  return down;
#else
  Q_UNUSED(nativeScanCode);
  return std::nullopt;
#endif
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
  // A key with no mapped character is not for the player, so it goes on to the widgets.
  if (key.character.isNull()) return false;
  key.isDown = type == QEvent::KeyPress;
  const quint32 nativeKey = keyEvent->nativeScanCode();
  // Presses go to the tracker with their native code and timestamp. For a release, the physical
  // key state is queried, and passed to the tracker, only when Qt has not already marked the event
  // as an auto-repeat.
  key.isRepeat = key.isDown
                     ? repeats_.pressIsRepeat(keyEvent->isAutoRepeat(), nativeKey, keyEvent->timestamp())
                     : repeats_.releaseIsRepeat(keyEvent->isAutoRepeat(),
                                                keyEvent->isAutoRepeat() ? std::nullopt : isPhysicallyDown(nativeKey),
                                                nativeKey, keyEvent->timestamp());
  key.modifiers = keyEvent->modifiers();
  // When the handler returns true, the event stops here and no widget sees it.
  return handler_(key);
}

}  // namespace korvane::send
