/*
 * Shows a scrolling side pane with the selected log entry's details above live channel activity
 * and throughput. The details are one widget in top_, built by helpers that stack sections in
 * order: kind badge, headline, info grid, routes, meter and raw bytes. The details are thrown away
 * and built again when the shown entry changes, when the palette changes or when the middle-C
 * preference changes. A copy of the shown entry is kept so that log ticks that leave it unchanged
 * cost nothing. The channel grid, sparkline and rate text are updated in place by refreshLive on
 * the model's live signals.
 */
#include "monitor/MonitorInspector.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/Colors.h"
#include "components/Delivery.h"
#include "components/DeliveryIcon.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "components/TypeBadge.h"
#include "components/ValueMeter.h"
#include "engine/MessageDecoder.h"
#include "model/AppModel.h"
#include "monitor/InspectorRules.h"
#include "monitor/Sparkline.h"

namespace korvane::monitor {

namespace {

using theme::monoFont;

// Every label made here wraps and takes the given font and colour; callers turn wrapping off where
// a line must stay whole.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* result = new QLabel(text, parent);
  result->setFont(font);
  // A long text wraps rather than widening the pane beyond its column (larger fonts).
  result->setWordWrap(true);
  theme::setTextColour(result, colour);
  return result;
}

// This is a lower bound by id over the ascending log, then an exact match. With ids 3, 5, 8, id 5
// is found at position 1; id 6 stops at 8 and gives nullptr.
const LogEntry* findEntry(const MonitorLog& log, std::int64_t id) {
  std::size_t low = 0;
  std::size_t high = log.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (log[middle].id < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < log.size() && log[low].id == id ? &log[low] : nullptr;
}

// The inspector's palette and body font, which the details' labels take.
struct DetailsLook {
  // This is a reference, so a DetailsLook must not outlive the palette it was made from.
  const QPalette& pal;
  QFont body;
  QColor secondary;
};

void addKindBadge(QVBoxLayout* layout, QWidget* box, const LogEntry& entry) {
  auto* badgeRow = new QHBoxLayout;
  // The kind badge sits alone on its row, held to the left by the stretch.
  badgeRow->addWidget(new TypeBadge(entry.kind, box));
  badgeRow->addStretch(1);
  layout->addLayout(badgeRow);
}

// The value text large and monospaced, then the title.
void addHeadline(QVBoxLayout* layout, QWidget* box, const LogEntry& entry, MiddleC middleC, const DetailsLook& look) {
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  // 36 at the platform's body size of 13.
  const QFont headline = theme::scaledFont(monoFont(theme::TextStyle::body, QFont::Medium), 36.0 / 13.0);
  auto* value = label(QString::fromStdString(valueText(entry, middleC)), headline, look.pal.color(QPalette::WindowText), box);
  value->setObjectName(QStringLiteral("headlineValue"));
  // The headline value keeps to one line, unlike the other labels.
  value->setWordWrap(false);
  // The value and the title share a baseline even though their font sizes differ.
  header->addWidget(value, 0, Qt::AlignBaseline);
  auto* title = label(QString::fromStdString(titleText(entry)), look.body, look.secondary, box);
  title->setObjectName(QStringLiteral("headlineTitle"));
  header->addWidget(title, 0, Qt::AlignBaseline);
  header->addStretch(1);
  layout->addLayout(header);
}

// Source, Channel / Time, Status.
void addInfoGrid(QVBoxLayout* layout, QWidget* box, const LogEntry& entry, const DetailsLook& look) {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  const auto cells = infoCells(entry);
  // Named by place, in the cells' fixed order, whatever language the labels are in.
  static constexpr std::array<const char*, 4> names = {"infoSource", "infoChannel", "infoTime", "infoStatus"};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(label(cells[i].label, theme::font(theme::TextStyle::caption), look.secondary, box));
    QFont valueFont = cells[i].monospaced ? monoFont(theme::TextStyle::body) : theme::font(theme::TextStyle::body, QFont::Medium);
    auto* cellValue = label(cells[i].value, valueFont, look.pal.color(QPalette::WindowText), box);
    cellValue->setObjectName(QLatin1String(names[i]));
    cell->addWidget(cellValue);
    // i / 2 and i % 2 place the cells two to a row: cell 0 goes to row 0, column 0, and cell 2
    // goes to row 1, column 0.
    grid->addLayout(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
  }
  // Column 2 is empty and takes the spare width, so the two cell columns keep their natural
  // widths.
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
}

// Each output the entry was routed to, with its delivery.
void addRoutedTo(QVBoxLayout* layout, QWidget* box, const LogEntry& entry, const DetailsLook& look) {
  auto* routes = new QVBoxLayout;
  routes->setSpacing(6);
  routes->addWidget(
      label(MonitorInspector::tr("Routed to"), theme::font(theme::TextStyle::caption), look.secondary, box));
  // With no routes, only the not-routed text shows, with this entry's help text as its tooltip.
  if (entry.routedTo.empty()) {
    auto* none = label(notRoutedText(), look.body, look.secondary, box);
    none->setObjectName(QStringLiteral("notRouted"));
    none->setToolTip(notRoutedHelpText(entry));
    routes->addWidget(none);
  }
  int hitIndex = 0;
  for (const auto& hit : entry.routedTo) {
    auto* row = new QWidget(box);
    // Rows are named routeHit0, routeHit1 and so on, in the order of the entry's hits.
    row->setObjectName(QStringLiteral("routeHit%1").arg(hitIndex++));
    row->setToolTip(deliveryExplanation(hit.delivery));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    rowLayout->addWidget(new DeliveryIcon(hit.delivery, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(QString::fromStdString(hit.output.str()), theme::font(theme::TextStyle::body, QFont::Medium),
                           look.pal.color(QPalette::WindowText), row));
    auto* subtitle = label(routeHitSubtitle(hit), theme::font(theme::TextStyle::caption),
                           statusColor(routeHitTone(hit.delivery), look.pal), row);
    subtitle->setObjectName(QStringLiteral("hitSubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    rowLayout->addLayout(texts, 1);
    routes->addWidget(row);
  }
  layout->addLayout(routes);
}

// The meter, where the kind has one.
void addMeter(QVBoxLayout* layout, QWidget* box, const LogEntry& entry, const DetailsLook& look) {
  const auto gauge = meter(entry);
  // Kinds with no meter add nothing here; gauge holds the caption text and the meter value.
  if (!gauge) return;
  auto* meterBox = new QVBoxLayout;
  meterBox->setSpacing(6);
  auto* caption = new QHBoxLayout;
  caption->addWidget(label(QString::fromStdString(gauge->first), theme::font(theme::TextStyle::caption), look.secondary, box));
  caption->addStretch(1);
  auto* meterValue = label(meterValueText(gauge->second), monoFont(theme::TextStyle::caption),
                           look.pal.color(QPalette::WindowText), box);
  meterValue->setObjectName(QStringLiteral("meterValue"));
  caption->addWidget(meterValue);
  meterBox->addLayout(caption);
  // The bar takes the colour of the kind's group.
  auto* bar = new ValueMeter(groupColor(groupOf(entry.kind), look.pal), box);
  bar->setObjectName(QStringLiteral("meter"));
  bar->setValue(gauge->second);
  meterBox->addWidget(bar);
  layout->addLayout(meterBox);
}

void addRawBytes(QVBoxLayout* layout, QWidget* box, const LogEntry& entry, const DetailsLook& look) {
  auto* raw = new QLabel(rawBoxText(entry), box);
  raw->setObjectName(QStringLiteral("rawBytes"));
  raw->setFont(monoFont(theme::TextStyle::callout));
  raw->setWordWrap(true);
  // Because the raw bytes can be selected, they can take focus, which rebuildDetails restores by
  // the name rawBytes.
  raw->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  raw->setContentsMargins(8, 8, 8, 8);
  // The background is the secondary colour at 10% opacity, scoped by object name so the style
  // sheet reaches no other label.
  raw->setStyleSheet(QStringLiteral("QLabel#rawBytes { background: %1; border-radius: 6px; }")
                         .arg(theme::withOpacity(look.secondary, 0.1).name(QColor::HexArgb)));
  layout->addWidget(raw);
}

}  // namespace

MonitorInspector::MonitorInspector(AppModel& model, QWidget* parent)
    : QScrollArea(parent),
      model_(model),
      top_(new QVBoxLayout),
      channels_(new ChannelGrid),
      sparkline_(new Sparkline),
      rate_(new QLabel) {
  setObjectName(QStringLiteral("monitorInspector"));
  setFrameShape(QFrame::NoFrame);
  // A pane or page takes no focus itself: Tab goes to its controls and scrolls them into view.
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  // Wider than its column (a large font), it scrolls sideways rather than cutting.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(18);
  layout->addWidget(new SectionCaption(tr("Selected message"), content));
  top_->setContentsMargins(0, 0, 0, 0);
  // top_ holds only the details widget, which rebuildDetails replaces; the sections below it are
  // built once and stay.
  layout->addLayout(top_);
  auto* divider = new QFrame(content);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  layout->addWidget(divider);
  layout->addWidget(new SectionCaption(tr("Channel activity"), content));
  channels_->setParent(content);
  layout->addWidget(channels_);
  auto* throughput = new QHBoxLayout;
  throughput->addWidget(new SectionCaption(tr("Throughput"), content));
  throughput->addStretch(1);
  rate_->setObjectName(QStringLiteral("rateText"));
  rate_->setFont(monoFont(theme::TextStyle::caption));
  throughput->addWidget(rate_);
  layout->addLayout(throughput);
  sparkline_->setParent(content);
  layout->addWidget(sparkline_);
  layout->addStretch(1);
  setWidget(content);

  connect(&model_, &AppModel::selectedEntryIDChanged, this, &MonitorInspector::refreshSelection);
  // Any log change may alter or remove the selected entry, so refreshSelection compares copies and
  // rebuilds only when the shown entry differs.
  connect(&model_, &AppModel::logChanged, this, &MonitorInspector::refreshSelection);
  connect(&model_, &AppModel::logCleared, this, &MonitorInspector::refreshSelection);
  connect(&model_, &AppModel::entriesEvicted, this, &MonitorInspector::refreshSelection);
  // A delivery change rebuilds the details only when it concerns the shown entry.
  connect(&model_, &AppModel::hitDeliveryChanged, this, [this](qint64 entryID, int) {
    if (shown_ && shown_->id == entryID) refreshSelection();
  });
  connect(&model_, &AppModel::activeChannelsChanged, this, &MonitorInspector::refreshLive);
  connect(&model_, &AppModel::throughputChanged, this, &MonitorInspector::refreshLive);
  connect(&model_, &AppModel::messagesPerSecondChanged, this, &MonitorInspector::refreshLive);
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    // Only the middle-C preference matters here: the headline's value text is written in that
    // naming.
    if (key == Preferences::middleCKey) rebuildDetails();
  });
  refreshSelection();
  refreshLive();
}

void MonitorInspector::refreshSelection() {
  const auto id = model_.selectedEntryID();
  // A selected id whose entry has left the log shows as no selection.
  const LogEntry* entry = id ? findEntry(model_.log(), *id) : nullptr;
  // A copy is kept because the log may change or drop the entry while it is shown.
  std::optional<LogEntry> now = entry ? std::optional<LogEntry>(*entry) : std::nullopt;
  // The log changes on every tick; the details are rebuilt only when the shown entry does.
  if (now == shown_ && details_) return;
  // Clearing the selection also ends here, with shown_ empty and a rebuild to the no-selection
  // text.
  shown_ = std::move(now);
  rebuildDetails();
}

void MonitorInspector::rebuildDetails() {
  // A part of the details that has the focus (the raw bytes, selectable) has it again in
  // the new ones, as they are drawn afresh for a new palette or a new naming of middle C.
  const QWidget* focused = QApplication::focusWidget();
  // Only the name is kept, because the focused widget is about to be deleted with the old details.
  const QString focusedName = details_ && focused && details_->isAncestorOf(focused) ? focused->objectName() : QString();
  // Deleting the old details also takes them out of top_, so top_ never holds more than one.
  delete details_;
  if (shown_) {
    details_ = buildDetails(*shown_);
  } else {
    // This label is made without a parent; adding it to top_ gives it one.
    details_ = label(noSelectionText(), font(), theme::semantic(theme::Semantic::secondary, palette()), nullptr);
    static_cast<QLabel*>(details_)->setWordWrap(true);
  }
  details_->setObjectName(QStringLiteral("selectedMessage"));
  top_->addWidget(details_);
  if (focusedName.isEmpty()) return;
  // The part with the same object name gets the focus back; names such as rawBytes are the same in
  // every build of the details.
  if (auto* again = details_->findChild<QWidget*>(focusedName)) again->setFocus(Qt::OtherFocusReason);
}

QWidget* MonitorInspector::buildDetails(const LogEntry& entry) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  // The look is taken once, so every section uses the same palette and font.
  const DetailsLook look{palette(), font(), theme::semantic(theme::Semantic::secondary, palette())};
  addKindBadge(layout, box, entry);
  addHeadline(layout, box, entry, model_.preferences().middleC(), look);
  addInfoGrid(layout, box, entry, look);
  addRoutedTo(layout, box, entry, look);
  addMeter(layout, box, entry, look);
  addRawBytes(layout, box, entry, look);
  return box;
}

void MonitorInspector::refreshLive() {
  channels_->setActiveChannels(model_.activeChannels());
  sparkline_->setValues(model_.throughput());
  rate_->setText(rateText(model_.messagesPerSecond()));
}

void MonitorInspector::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  // The details' colours are read from the palette when they are built, so a palette change
  // rebuilds them.
  if (event->type() == QEvent::PaletteChange) rebuildDetails();
}

}  // namespace korvane::monitor
