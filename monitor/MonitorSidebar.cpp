/*
 * Builds the sidebar's rows from the model's input and output lists and keeps them current through
 * four model signals. rebuild deletes every row and makes new ones when the inputs or outputs
 * change. It then calls applyColours, refreshSwitches and refreshActivity so the new rows show the
 * current state at once. Activity and switch changes only update the existing rows in place. A
 * checkbox toggle writes back through setInputMonitored, which replaces the model's set of
 * disabled inputs; the model's change signal then comes back through refreshSwitches.
 */
#include "monitor/MonitorSidebar.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/ActivityLight.h"
#include "components/Icons.h"
#include "components/PortLabel.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "monitor/SidebarRules.h"

namespace korvane::monitor {

namespace {

// Copies the model's IDs into a QSet, the type the SidebarRules functions take and return.
QSet<std::int32_t> toQSet(const UniqueIDSet& ids) { return QSet<std::int32_t>(ids.begin(), ids.end()); }

}  // namespace

MonitorSidebar::MonitorSidebar(AppModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), inputs_(new QVBoxLayout), outputs_(new QVBoxLayout) {
  setObjectName(QStringLiteral("monitorSidebar"));
  setFrameShape(QFrame::NoFrame);
  // A pane or page takes no focus itself: Tab goes to its controls and scrolls them into view.
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  // Wider than its column (a large font), it scrolls sideways rather than cutting.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(6);
  layout->addWidget(new SectionCaption(tr("Inputs"), content));
  inputs_->setSpacing(0);
  layout->addLayout(inputs_);
  layout->addSpacing(12);
  layout->addWidget(new SectionCaption(tr("Outputs"), content));
  outputs_->setSpacing(0);
  layout->addLayout(outputs_);
  layout->addStretch(1);
  setWidget(content);

  // The list changes rebuild every row, while activity and switch changes only touch existing
  // rows, so the lights and switches never cost a rebuild.
  connect(&model_, &AppModel::inputsChanged, this, &MonitorSidebar::rebuild);
  connect(&model_, &AppModel::outputsChanged, this, &MonitorSidebar::rebuild);
  connect(&model_, &AppModel::activeInputsChanged, this, &MonitorSidebar::refreshActivity);
  connect(&model_, &AppModel::monitorDisabledInputsChanged, this, &MonitorSidebar::refreshSwitches);
  // Called once here so the rows exist before the first model signal arrives.
  rebuild();
}

void MonitorSidebar::rebuild() {
  // Deleting a row also deletes its children (light, label, checkbox, symbol). That is why the
  // pointer lists below are emptied before new rows are made: they would otherwise point at
  // deleted widgets. noInputs_ is in rows_ too, so it is reset for the same reason.
  for (QWidget* row : rows_) delete row;
  rows_.clear();
  inputRows_.clear();
  outputLabels_.clear();
  outputSymbols_.clear();
  noInputs_ = nullptr;
  auto* content = widget();

  for (const auto& input : model_.inputs()) {
    auto* row = new QWidget(content);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);
    auto* light = new ActivityLight(theme::system(theme::SystemColor::green, palette()), row);
    auto* portLabel = new PortLabel(QString::fromStdString(input.name), portKindText(input.kind), false, row);
    auto* monitored = new QCheckBox(row);
    const QString name = QString::fromStdString(input.name);
    monitored->setAccessibleName(monitorSwitchAccessibleName(name));
    monitored->setToolTip(monitorSwitchHelpText());
    layout->addWidget(light);
    layout->addWidget(portLabel, 1);
    layout->addSpacing(4);
    layout->addWidget(monitored);
    const std::int32_t id = input.uniqueID;
    // The ID is captured by value, so the lambda does not depend on the input list. The checkbox
    // is deleted with its row on the next rebuild, which also ends this connection.
    connect(monitored, &QCheckBox::toggled, this, [this, id](bool on) { setInputMonitored(id, on); });
    inputs_->addWidget(row);
    rows_.push_back(row);
    inputRows_.push_back({id, light, portLabel, monitored});
  }
  // With no inputs, a single label takes the list's place. It goes into rows_ so the next rebuild
  // deletes it like any row.
  if (model_.inputs().empty()) {
    noInputs_ = new QLabel(tr("No MIDI inputs"), content);
    noInputs_->setObjectName(QStringLiteral("noInputs"));
    inputs_->addWidget(noInputs_);
    rows_.push_back(noInputs_);
  }

  for (const auto& output : model_.outputs()) {
    auto* row = new QWidget(content);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);
    auto* symbol = new QLabel(row);
    symbol->setFixedWidth(16);
    symbol->setAlignment(Qt::AlignCenter);
    // The symbol name is kept beside its label so applyColours can redraw the pixmap in a new
    // colour without rebuilding the row.
    outputSymbols_.emplace_back(symbol, portKindSymbol(output.kind));
    auto* portLabel = new PortLabel(QString::fromStdString(output.name), portKindText(output.kind), false, row);
    layout->addWidget(symbol);
    layout->addWidget(portLabel, 1);
    outputs_->addWidget(row);
    rows_.push_back(row);
    outputLabels_.push_back(portLabel);
  }
  // New checkboxes start unchecked and new lights start unset, so these three calls bring them in
  // line with the model before the rows are seen.
  applyColours();
  refreshSwitches();
  refreshActivity();
}

void MonitorSidebar::applyColours() {
  const QColor secondary = theme::semantic(theme::Semantic::secondary, palette());
  // The light colour is looked up from the current palette each time, so a palette change gives
  // the lights the new theme's green.
  for (const auto& row : inputRows_) row.light->setColor(theme::system(theme::SystemColor::green, palette()));
  if (noInputs_) theme::setTextColour(noInputs_, secondary);
  // Each pixmap is drawn 14 pixels wide at the screen's device pixel ratio inside the 16-pixel
  // label, so it stays sharp on high-density screens.
  for (const auto& [label, symbol] : outputSymbols_)
    label->setPixmap(symbolPixmap(symbol, secondary, 14, devicePixelRatioF()));
}

void MonitorSidebar::refreshActivity() {
  const auto& active = model_.activeInputs();
  // A light is on only while its input's ID is in the model's active set.
  for (const auto& row : inputRows_) row.light->setActive(active.count(row.uniqueID) > 0);
}

void MonitorSidebar::refreshSwitches() {
  const auto disabled = toQSet(model_.monitorDisabledInputs());
  for (const auto& row : inputRows_) {
    // An input counts as monitored unless its ID is in the disabled set, so an input the model has
    // never seen starts switched on.
    const bool on = isInputMonitored(disabled, row.uniqueID);
    // Without the blocker, setChecked would emit toggled and call setInputMonitored, writing the
    // set back into the model from inside the model's own change signal.
    const QSignalBlocker blocker(row.monitored);
    row.monitored->setChecked(on);
    row.label->setDimmed(!on);
  }
}

void MonitorSidebar::setInputMonitored(std::int32_t uniqueID, bool monitored) {
  // Works on a copy: the current disabled set with this one ID added or removed, while the IDs of
  // other inputs, unplugged ones included, stay. When the model reports the change,
  // refreshSwitches updates the checkbox and the dimming.
  const auto updated = withInputMonitored(toQSet(model_.monitorDisabledInputs()), uniqueID, monitored);
  model_.setMonitorDisabledInputs(UniqueIDSet(updated.begin(), updated.end()));
}

void MonitorSidebar::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  // Recoloured in place: new rows would take the keyboard focus from the switch that has it.
  if (event->type() == QEvent::PaletteChange) applyColours();
}

}  // namespace korvane::monitor
