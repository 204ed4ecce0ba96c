/*
 * Walks a widget tree depth first to list the Tab-reachable controls in layout order;
 * chainTabOrder then links them. collect and collectLayout call each other, and the shared seen
 * set makes each widget count once, though it can be reached through its layout, its splitter and
 * its child list. bringIntoView and passTabOn are separate helpers.
 */
#include "components/ReadingOrder.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>

#include <set>

namespace korvane {

namespace {

void collect(QWidget* widget, bool isRoot, std::vector<QWidget*>& order, std::set<const QWidget*>& seen);

void collectLayout(QLayout* layout, std::vector<QWidget*>& order, std::set<const QWidget*>& seen) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* child = item->widget()) collect(child, false, order, seen);
    else if (QLayout* inner = item->layout()) collectLayout(inner, order, seen);
  }
}

void collect(QWidget* widget, bool isRoot, std::vector<QWidget*>& order, std::set<const QWidget*>& seen) {
  // A widget already visited returns here: the splitter and child passes reach widgets the layout
  // already placed.
  if (!seen.insert(widget).second) return;
  // A window below the root, such as a dialog, is skipped with its whole subtree.
  if (!isRoot && widget->isWindow()) return;
  // A control takes Tab focus and has no focus proxy; a proxied widget is walked into instead, so
  // its proxy is found in its own place.
  const bool control = (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
  if (control) {
    order.push_back(widget);
    // A scroll area's content (the rows of a list) follows it; other controls' parts are theirs.
    if (!qobject_cast<QAbstractScrollArea*>(widget)) return;
  }
  // As the layout or splitter places them, then any child neither holds (in the order of
  // the children, which raising a widget changes).
  if (QLayout* layout = widget->layout()) collectLayout(layout, order, seen);
  // A splitter holds its panes without a layout, so they are taken in the splitter's order.
  if (auto* splitter = qobject_cast<QSplitter*>(widget))
    for (int i = 0; i < splitter->count(); ++i) collect(splitter->widget(i), false, order, seen);
  for (QObject* child : widget->children())
    if (child->isWidgetType()) collect(static_cast<QWidget*>(child), false, order, seen);
}

}  // namespace

std::vector<QWidget*> readingOrder(QWidget* root) {
  std::vector<QWidget*> order;
  std::set<const QWidget*> seen;
  if (root) collect(root, true, order, seen);
  return order;
}

void chainTabOrder(const std::vector<QWidget*>& controls) {
  // Each step links a control to the one after it; fewer than two controls chain nothing.
  for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

void bringIntoView(QWidget* focused) {
  for (QWidget* parent = focused ? focused->parentWidget() : nullptr; parent && !parent->isWindow();
       parent = parent->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(parent);
    // Only an area whose content holds the widget scrolls, keeping an 8 px margin; the loop keeps
    // going outwards so nested areas all scroll.
    if (area && area->widget() && area->widget()->isAncestorOf(focused)) area->ensureWidgetVisible(focused, 8, 8);
  }
}

void passTabOn(QAbstractItemView& view) { view.setTabKeyNavigation(false); }

}  // namespace korvane
