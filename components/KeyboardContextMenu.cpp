/*
 * Adds an application-wide event filter that turns a plain Shift+F10 key press into a keyboard
 * context-menu event sent to the focus widget. The filter is installed once and is owned by the
 * application object.
 */
#include "components/KeyboardContextMenu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>

namespace korvane {

namespace {

class KeyboardContextMenu : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Shift alone qualifies. Ctrl+Shift+F10 or a bare F10 passes through untouched.
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
    // A key event passes here once for each widget it is offered to: act at the first, the focus.
    QWidget* focused = QApplication::focusWidget();
    // A widget that opts out of context menus gets the key as usual.
    if (watched != focused || focused->contextMenuPolicy() == Qt::NoContextMenu) return false;
    QPoint at = focused->rect().center();
    if (const auto* view = qobject_cast<QAbstractItemView*>(focused); view && view->currentIndex().isValid())
      at = view->viewport()->mapTo(focused, view->visualRect(view->currentIndex()).center());
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at), key->modifiers());
    QApplication::sendEvent(focused, &menu);
    // Returning true consumes the key press, so the widget never sees F10 as well.
    return true;
  }
};

}  // namespace

// Without an application object there is nothing to filter.
void installKeyboardContextMenu() {
  static QPointer<QObject> filter;
  if (filter || !qApp) return;
  // The filter is a child of the application, so it is deleted with it. The QPointer then reads
  // null, which would let a later application install it again.
  filter = new KeyboardContextMenu(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace korvane
