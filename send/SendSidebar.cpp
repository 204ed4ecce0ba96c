/*
 * Fills the Send sidebar with one row per MIDI output and keeps its selection in step with the
 * model's Send destination. rowIDs_ runs parallel to the list rows and maps a selected row back to
 * an output's unique ID. outputsChanged rebuilds the rows and sendDestinationIDChanged reselects.
 * Signal blockers stop those programmatic list changes from writing back to the model. A stacked
 * widget swaps the list for an empty state when there are no outputs.
 */
#include "send/SendSidebar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/Icons.h"
#include "components/ListAccessibility.h"
#include "components/PortLabel.h"
#include "components/ReadingOrder.h"
#include "components/SelectableRow.h"
#include "components/Theme.h"
#include "components/SectionCaption.h"
#include "model/AppModel.h"
#include "components/PortKindText.h"

namespace korvane::send {

namespace {
// A destination: its kind's symbol in the accent colour beside its name and kind.
class DestinationRow : public QWidget, public SelectableRow {
 public:
  // The label shows the output's name and kind text; symbolName_ keeps the kind's symbol name so
  // the icon can be redrawn in another colour.
  DestinationRow(const EndpointInfo& output) : label_(new PortLabel(QString::fromStdString(output.name),
                                                                      portKindText(output.kind), false, this)),
                                               symbol_(new QLabel(this)), symbolName_(portKindSymbol(output.kind)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    symbol_->setObjectName(QStringLiteral("kindSymbol"));
    symbol_->setFixedWidth(18);
    symbol_->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol_);
    layout->addWidget(label_, 1);
    // The symbol is drawn at construction in the unselected colour, before any selection arrives.
    showSymbol();
  }

  void setRowSelected(bool selected) override {
    // An unchanged state returns early, skipping the label update and the pixmap redraw.
    if (selected == selected_) return;
    selected_ = selected;
    label_->setSelected(selected);
    showSymbol();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Both symbol colours come from the palette, so a palette change redraws the symbol.
    if (event->type() == QEvent::PaletteChange) showSymbol();
  }

 private:
  // On the selected row the accent would vanish into the highlight.
  void showSymbol() {
    const QColor colour = selected_ ? theme::selectedText(palette()) : accentColor();
    // The pixmap is made at the widget's current device pixel ratio, 15 points in size.
    symbol_->setPixmap(symbolPixmap(symbolName_, colour, 15, devicePixelRatioF()));
  }

  PortLabel* label_;
  QLabel* symbol_;
  QString symbolName_;
  bool selected_ = false;
};
}  // namespace

SendSidebar::SendSidebar(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new QListWidget),
      empty_(new EmptyState(tr("No MIDI Outputs"), QStringLiteral("cable.connector.slash"),
                            tr("Connect a MIDI device, or start an application that offers MIDI ports."))),
      stack_(new QStackedWidget) {
  setObjectName(QStringLiteral("sendSidebar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  layout->setSpacing(6);
  auto* caption = new SectionCaption(tr("Destination"), this);
  caption->setContentsMargins(12, 0, 12, 0);
  layout->addWidget(caption);
  list_->setFrameShape(QFrame::NoFrame);
  reportRowsOnlyWhileShown(list_);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  passTabOn(*list_);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows follow the pane's width as it narrows: a row laid out wider would cut its end.
  list_->setResizeMode(QListView::Adjust);
  list_->setAccessibleName(tr("Destination"));
  list_->setSpacing(1);
  list_->viewport()->setAutoFillBackground(false);
  followSelection(*list_);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  layout->addWidget(stack_, 1);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row −1 (no current row) or a row past rowIDs_ is ignored.
    if (row < 0 || row >= static_cast<int>(rowIDs_.size())) return;
    // The row index is valid in rowIDs_ because rebuild appends IDs in the same order as it adds
    // rows.
    model_.setSendDestinationID(rowIDs_[static_cast<std::size_t>(row)]);
  });
  connect(&model_, &AppModel::outputsChanged, this, &SendSidebar::rebuild);
  connect(&model_, &AppModel::sendDestinationIDChanged, this, &SendSidebar::refreshSelection);
  rebuild();
}

bool SendSidebar::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void SendSidebar::rebuild() {
  // With the list's signals blocked, clearing and refilling never fire currentRowChanged, so
  // rebuilding cannot change the model's destination.
  const QSignalBlocker blocker(list_);
  list_->clear();
  rowIDs_.clear();
  for (const auto& output : model_.outputs()) {
    auto* item = new QListWidgetItem(list_);
    auto* row = new DestinationRow(output);
    // The item takes the row widget's size hint; without it the item would not be sized to the
    // widget it carries.
    item->setSizeHint(row->sizeHint());
    // The output's name is stored as the item's accessible text.
    item->setData(Qt::AccessibleTextRole, QString::fromStdString(output.name));
    list_->setItemWidget(item, row);
    rowIDs_.push_back(output.uniqueID);
  }
  // The cast gives both branches of the conditional one pointer type.
  stack_->setCurrentWidget(model_.outputs().empty() ? static_cast<QWidget*>(empty_) : list_);
  refreshSelection();
}

void SendSidebar::refreshSelection() {
  const QSignalBlocker blocker(list_);
  // The row stays −1 when there is no destination or its ID is not among the outputs; the list
  // then shows nothing selected and the model's ID is left untouched.
  int row = -1;
  if (const auto id = model_.sendDestinationID()) {
    for (std::size_t i = 0; i < rowIDs_.size(); ++i) {
      if (rowIDs_[i] == *id) {
        row = static_cast<int>(i);
        break;
      }
    }
  }
  list_->setCurrentRow(row);
  // setCurrentRow(-1) only clears the current item, so any highlighted selection is cleared
  // separately.
  if (row < 0) list_->clearSelection();
  showSelection(*list_);
}

void SendSidebar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change recreates every row, and refreshSelection restores the selected one.
  if (event->type() == QEvent::PaletteChange) rebuild();
}

}  // namespace korvane::send
