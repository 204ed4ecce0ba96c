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
#include "components/PortLabel.h"
#include "components/SectionCaption.h"
#include "model/AppModel.h"
#include "components/PortKindText.h"

namespace korvane::send {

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
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows follow the pane's width as it narrows: a row laid out wider would cut its end.
  list_->setResizeMode(QListView::Adjust);
  list_->setAccessibleName(tr("Destination"));
  list_->setSpacing(1);
  list_->viewport()->setAutoFillBackground(false);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  layout->addWidget(stack_, 1);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= static_cast<int>(rowIDs_.size())) return;
    model_.setSendDestinationID(rowIDs_[static_cast<std::size_t>(row)]);
  });
  connect(&model_, &AppModel::outputsChanged, this, &SendSidebar::rebuild);
  connect(&model_, &AppModel::sendDestinationIDChanged, this, &SendSidebar::refreshSelection);
  rebuild();
}

bool SendSidebar::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void SendSidebar::rebuild() {
  const QSignalBlocker blocker(list_);
  list_->clear();
  rowIDs_.clear();
  for (const auto& output : model_.outputs()) {
    auto* item = new QListWidgetItem(list_);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 4, 12, 4);
    rowLayout->setSpacing(8);
    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("kindSymbol"));
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setProperty("symbol", portKindSymbol(output.kind));
    rowLayout->addWidget(symbol);
    rowLayout->addWidget(new PortLabel(QString::fromStdString(output.name), portKindText(output.kind), false,
                                       row),
                         1);
    item->setSizeHint(row->sizeHint());
    item->setData(Qt::AccessibleTextRole, QString::fromStdString(output.name));
    list_->setItemWidget(item, row);
    rowIDs_.push_back(output.uniqueID);
  }
  stack_->setCurrentWidget(model_.outputs().empty() ? static_cast<QWidget*>(empty_) : list_);
  refreshSelection();
}

void SendSidebar::refreshSelection() {
  const QSignalBlocker blocker(list_);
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
  if (row < 0) list_->clearSelection();
  // The kind symbols are in the accent colour, and in the highlight's text colour on
  // the selected row, where the accent would vanish.
  for (int i = 0; i < list_->count(); ++i) {
    QWidget* rowWidget = list_->itemWidget(list_->item(i));
    auto* symbol = rowWidget != nullptr ? rowWidget->findChild<QLabel*>(QStringLiteral("kindSymbol")) : nullptr;
    if (symbol == nullptr) continue;
    const QColor colour = i == row ? palette().color(QPalette::HighlightedText) : accentColor();
    symbol->setPixmap(symbolPixmap(symbol->property("symbol").toString(), colour, 15, devicePixelRatioF()));
  }
}

void SendSidebar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) rebuild();
}

}  // namespace korvane::send
