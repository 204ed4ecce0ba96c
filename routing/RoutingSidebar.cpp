/*
 * Builds the Routing sidebar as a stack that shows either a list of route rows or an empty-state
 * panel. refresh runs once at construction and again on each facts change: it compares the model's
 * route IDs with the shown ones, rebuilds the rows only if they differ, then pushes new values and
 * the model's selection. Activity ticks go to refreshActivity, which touches only the rows whose
 * flowing changed, using rowOfRoute_ and shownFlowing_ as kept by refresh and refreshValues.
 * Selecting a list row writes into the model, and the model's selection comes back through
 * refreshSelection with the list's signals blocked.
 */
#include "routing/RoutingSidebar.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/EmptyState.h"
#include "components/ListAccessibility.h"
#include "components/ReadingOrder.h"
#include "components/SectionCaption.h"
#include "model/AppModel.h"
#include "routing/RouteRow.h"
#include "routing/RoutingFacts.h"
#include "routing/RoutingViewRules.h"

namespace korvane::routing {

RoutingSidebar::RoutingSidebar(AppModel& model, RoutingFactsCache& facts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      facts_(facts),
      stack_(new QStackedWidget(this)),
      list_(new QListWidget(this)),
      empty_(new EmptyState(tr("No Routes"), QStringLiteral("arrow.triangle.branch"),
                            noRoutesDescription(false), this)) {
  setObjectName(QStringLiteral("routingSidebar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  layout->setSpacing(6);
  auto* caption = new SectionCaption(tr("Routes"), this);
  caption->setContentsMargins(12, 0, 12, 0);
  layout->addWidget(caption);
  list_->setObjectName(QStringLiteral("routeList"));
  list_->setFrameShape(QFrame::NoFrame);
  reportRowsOnlyWhileShown(list_);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  passTabOn(*list_);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows follow the pane's width as it narrows: a row laid out wider would cut its end.
  list_->setResizeMode(QListView::Adjust);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setAccessibleName(tr("Routes"));
  followSelection(*list_);
  empty_->setObjectName(QStringLiteral("noRoutes"));
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  layout->addWidget(stack_, 1);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // A row of -1 means no current row, and a row past ids_ maps to no route; neither should
    // change the model.
    if (row < 0 || row >= int(ids_.size())) return;
    model_.setSelectedRouteID(ids_[std::size_t(row)]);
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    QListWidgetItem* item = list_->itemAt(position);
    if (item == nullptr) return;
    // The item's row indexes ids_ because rebuild adds one item per ID in order; the ID is
    // captured by value, so the action deletes that route even if the list is rebuilt while the
    // menu is open.
    const QUuid id = ids_[std::size_t(list_->row(item))];
    auto* menu = new QMenu(this);
    // Each request makes a new menu, and this flag frees it once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Delete Route")), &QAction::triggered, this,
            [this, id] { deleteRouteAction(id); });
    menu->popup(list_->viewport()->mapToGlobal(position));
  });
  for (const QKeySequence& key : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
    auto* shortcut = new QShortcut(key, list_);
    // The keys act only while the list has focus, so Delete pressed elsewhere deletes no route.
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, &RoutingSidebar::deleteSelectedRoute);
  }
  // Space and Return use the switch of the route the list's focus is on.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, list_);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, &RoutingSidebar::toggleCurrentRoute);
  }

  connect(&facts_, &RoutingFactsCache::changed, this, &RoutingSidebar::refresh);
  connect(&model_, &AppModel::activeRoutesChanged, this, &RoutingSidebar::refreshActivity);
  connect(&model_, &AppModel::selectedRouteIDChanged, this, &RoutingSidebar::refreshSelection);
  refresh();
}

void RoutingSidebar::setKeepsRunningWhenClosed(bool keepsRunning) {
  if (keepsRunning == keepsRunningWhenClosed_) return;
  keepsRunningWhenClosed_ = keepsRunning;
  // The empty panel's text depends on this flag; the early return above skips resetting identical
  // text.
  empty_->setDescription(noRoutesDescription(keepsRunning));
}

bool RoutingSidebar::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void RoutingSidebar::refresh() {
  std::vector<QUuid> ids;
  ids.reserve(model_.routes().size());
  for (const Route& route : model_.routes()) ids.push_back(route.id);
  // A changed name keeps the same IDs, so rows stay and refreshValues updates them in place;
  // adding, removing or reordering routes rebuilds them.
  if (ids != ids_) {
    ids_ = std::move(ids);
    rebuild();
    // A multimap because one ID may sit on several rows; it is rebuilt after ids_ so its indices
    // match rows_.
    rowOfRoute_.clear();
    for (std::size_t row = 0; row < ids_.size(); ++row) rowOfRoute_.emplace(ids_[row], row);
  }
  stack_->setCurrentWidget(ids_.empty() ? static_cast<QWidget*>(empty_) : list_);
  refreshValues();
  refreshSelection();
}

void RoutingSidebar::rebuild() {
  // Clearing and adding items would emit currentRowChanged and write a selection into the model.
  const QSignalBlocker blocker(list_);
  list_->clear();
  rows_.clear();
  for (const QUuid& id : ids_) {
    auto* item = new QListWidgetItem(list_);
    auto* row = new RouteRow(model_, id);
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    rows_.push_back(row);
  }
}

void RoutingSidebar::refreshValues() {
  const RouteList& routes = model_.routes();
  const RoutingFacts& facts = facts_.facts();
  // When the rows, routes and facts don't all have one length, nothing updates, since indexing
  // would run past the shortest.
  if (routes.size() != rows_.size() || facts.statuses.size() != routes.size()) return;
  const auto& active = model_.activeRoutes();
  for (std::size_t i = 0; i < routes.size(); ++i) {
    rows_[i]->setRoute(routes[i], facts.statuses[i], facts.summaries[i], active.count(routes[i].id) > 0);
    list_->item(int(i))->setData(Qt::AccessibleTextRole, rows_[i]->title());
  }
  // What the rows now show, so that refreshActivity compares the next tick against it.
  shownFlowing_ = active;
}

// The routes' texts and statuses change with the facts (refreshValues); which of them
// flow, every tick: only the rows of routes that started or stopped flowing change.
void RoutingSidebar::refreshActivity() {
  // Rows from an older route list would be indexed wrongly, so a stale tick is ignored until
  // refresh rebuilds.
  if (model_.routes().size() != rows_.size()) return;
  const auto& active = model_.activeRoutes();
  for (const QUuid& id : flowChanges(shownFlowing_, active)) {
    const auto [first, end] = rowOfRoute_.equal_range(id);
    for (auto row = first; row != end; ++row) rows_[row->second]->setFlowing(active.count(id) > 0);
  }
  shownFlowing_ = active;
}

void RoutingSidebar::refreshSelection() {
  const auto& selected = model_.selectedRouteID();
  int row = -1;
  if (selected) {
    // The first row with that ID, as the list's selection tags find it.
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (ids_[i] == *selected) {
        row = int(i);
        break;
      }
  }
  // Setting the row here must not re-enter currentRowChanged and write the selection back to the
  // model.
  const QSignalBlocker blocker(list_);
  if (row < 0) {
    list_->clearSelection();
    // Clearing the selection alone leaves a current row; -1 removes it, so toggleCurrentRoute then
    // finds no row to toggle.
    list_->setCurrentRow(-1);
  } else {
    list_->setCurrentRow(row);
  }
  showSelection(*list_);
}

void RoutingSidebar::deleteSelectedRoute() {
  // With no route selected, nothing is deleted.
  if (const auto selected = model_.selectedRouteID()) model_.deleteRoute(*selected);
}

void RoutingSidebar::deleteRouteAction(QUuid id) { model_.deleteRoute(id); }

void RoutingSidebar::toggleCurrentRoute() {
  const int row = list_->currentRow();
  // Clicking the box runs its own handling, so the route switches just as it would by mouse.
  if (row >= 0 && row < int(rows_.size())) rows_[std::size_t(row)]->enabledBox()->click();
}

}  // namespace korvane::routing
