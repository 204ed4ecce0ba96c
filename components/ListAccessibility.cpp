/*
 * Gives a QListView an accessible interface whose children are per-cell row objects built from the
 * model. A row's visibility and focus come from the list's actual visibility, its viewport and
 * whether it holds focus. Row interfaces are created on demand, registered with Qt's accessibility
 * cache, reused while they still point at the same model index, and deleted with the list's
 * interface.
 */
#include "components/ListAccessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

#include "components/OwnAccessibleInterface.h"

namespace korvane {

namespace {

class ListRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The index is stored as a persistent index, so it follows its row through model inserts and
  // removals, and it turns invalid when the row is removed.
  ListRowAccessible(QListView* list, const QModelIndex& index) : list_(list), index_(index) {}

  // A row is dead once the list is destroyed, its model is cleared or the row is removed.
  bool isValid() const override { return list_ && list_->model() && index_.isValid(); }
  // There is no QObject behind a row. Its parent is the list's interface.
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  void setText(QAccessible::Text, const QString&) override {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
    if (kind != QAccessible::Name) return {};
    const QString name = index_.data(Qt::AccessibleTextRole).toString();
    // The accessible-text role wins, and the display text is the fallback, so rows with no special
    // label still read their visible text.
    return name.isEmpty() ? index_.data(Qt::DisplayRole).toString() : name;
  }

  QRect rect() const override {
    const QListView* list = list_.data();
    if (!list || !index_.isValid() || !list->isVisible()) return {};
    const QRect row = list->visualRect(index_);
    // The row rectangle is in viewport coordinates, and accessibility wants screen coordinates. A
    // row outside the layout has an empty rectangle and reports none.
    return row.isEmpty() ? QRect() : QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    const QListView* list = list_.data();
    if (!list || !index_.isValid()) return state;
    // A row scrolled out of the viewport, or in a hidden list, reports invisible.
    state.invisible = !list->isVisible() || !list->visualRect(index_).intersects(list->viewport()->rect());
    // Being the current row isn't enough to count as focused: the list must also hold the keyboard
    // focus.
    state.focused = list->hasFocus() && list->currentIndex() == index_;
    state.selected = list->selectionModel() && list->selectionModel()->isSelected(index_);
    if (index_.flags() & Qt::ItemIsSelectable) {
      state.selectable = true;
      state.focusable = true;
      // The multi-select and extended-select flags mirror the list's selection mode, and they are
      // set only for selectable rows.
      state.multiSelectable = list->selectionMode() == QAbstractItemView::MultiSelection;
      state.extSelectable = list->selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    state.checked = index_.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return state;
  }

  // Choosing a row, as a click on it does.
  QStringList actionNames() const override { return {toggleAction()}; }
  // Every row offers only the toggle action, and it has no shortcut.
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    QListView* list = list_.data();
    // This makes the row current and the only selection, which a screen reader's activate
    // therefore matches to a plain click.
    if (name == toggleAction() && list && index_.isValid() && list->selectionModel())
      list->selectionModel()->setCurrentIndex(index_, QItemSelectionModel::ClearAndSelect);
  }

  QModelIndex index() const { return index_; }

 private:
  QPointer<QListView> list_;
  QPersistentModelIndex index_;
};

class ListAccessible : public QAccessibleWidget {
 public:
  // A marker name exposed on the class for use outside it.
  static constexpr char mark[] = "korvaneRowsOnlyWhileShown";
  explicit ListAccessible(QListView* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~ListAccessible() override {
    // Each row registered with Qt's cache is unregistered here, so no row outlives the list's
    // interface.
    for (const QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
  }

  // The rows of the list's root, row by row: as Qt numbers them in its focus events.
  int childCount() const override {
    const QAbstractItemModel* model = list()->model();
    // Children are numbered row-major over every column of the root. Three rows of two columns
    // give six children.
    return model ? model->rowCount(list()->rootIndex()) * columns() : 0;
  }

  QAccessibleInterface* child(int logical) const override {
    const QAbstractItemModel* model = list()->model();
    if (!model || logical < 0 || logical >= childCount()) return nullptr;
    // A logical number splits into row and column. With 3 columns, child 7 is row 2, column 1.
    const QModelIndex index = model->index(logical / columns(), logical % columns(), list()->rootIndex());
    // A row kept from before the rows changed stands for another row now: made again.
    if (const auto kept = rows_.constFind(logical); kept != rows_.constEnd()) {
      auto* row = static_cast<ListRowAccessible*>(QAccessible::accessibleInterface(*kept));
      // A cached row is reused only if it is still valid and still at the index this number now
      // means. Otherwise it is unregistered and replaced.
      if (row && row->isValid() && row->index() == index) return row;
      QAccessible::deleteAccessibleInterface(*kept);
      rows_.remove(logical);
    }
    auto* row = new ListRowAccessible(list(), index);
    // Registering gives the row an Id that Qt's cache holds. The map keeps that Id by number so
    // the same row object is handed out on the next query.
    rows_.insert(logical, QAccessible::registerAccessibleInterface(row));
    return row;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only list items whose parent is this list are counted. The check on the parent is what makes
    // the cast to the row class hold.
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    const QModelIndex index = static_cast<const ListRowAccessible*>(child)->index();
    return index.row() * columns() + index.column();
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Screen coordinates are mapped into the viewport before the hit test, matching how rect()
    // maps back out.
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row() * columns() + index.column()) : nullptr;
  }

 private:
  QListView* list() const { return static_cast<QListView*>(widget()); }
  int columns() const {
    const QAbstractItemModel* model = list()->model();
    // At least 1, so the division and remainder in child() never divide by zero, even for a model
    // with no columns.
    return model ? std::max(1, model->columnCount(list()->rootIndex())) : 1;
  }

  // Mutable because the const query methods create and cache rows.
  mutable QHash<int, QAccessible::Id> rows_;
};

}  // namespace

void reportRowsOnlyWhileShown(QListView* list) { useOwnAccessibleInterface<ListAccessible>(list); }

}  // namespace korvane
