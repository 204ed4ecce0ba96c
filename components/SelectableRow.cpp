/*
 * Pushes each item's selection state to its row widget, now and on every selection change.
 */
#include "components/SelectableRow.h"

#include <QItemSelectionModel>
#include <QListWidget>

namespace korvane {

void showSelection(QListWidget& list) {
  for (int i = 0; i < list.count(); ++i) {
    QListWidgetItem* item = list.item(i);
    // Items with no widget, and widgets that are not SelectableRow, are skipped.
    if (auto* row = dynamic_cast<SelectableRow*>(list.itemWidget(item))) row->setRowSelected(item->isSelected());
  }
}

void followSelection(QListWidget& list) {
  QObject::connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, &list,
                   [&list] { showSelection(list); });
  showSelection(list);
}

}  // namespace korvane
