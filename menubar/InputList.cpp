/*
 * Builds one row per model input, made of an activity light, an elided name and a kind label, and
 * keeps the rows in step with AppModel signals. inputsChanged rebuilds every row, while
 * activeInputsChanged and lastEntryBySourceChanged update lights and kind texts in place. rows_
 * holds pointers to children of the widgets in rowWidgets_, so both must be cleared together.
 */
#include "menubar/InputList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "components/ActivityLight.h"
#include "components/PortLabel.h"
#include "components/SectionCaption.h"
#include "menubar/MiniMonitorRules.h"
#include "menubar/ToneLabel.h"
#include "model/AppModel.h"

namespace korvane::menubar {

InputList::InputList(AppModel& model, Look look, QWidget* parent)
    : QWidget(parent), model_(model), look_(std::move(look)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(look_.listSpacing);
  if (look_.font) setFont(theme::font(*look_.font));
  // The caption is added once and is not in rowWidgets_, so rebuild keeps it and places the new
  // rows below it.
  if (!look_.caption.isEmpty()) layout_->addWidget(new SectionCaption(look_.caption, this));
  connect(&model_, &AppModel::inputsChanged, this, &InputList::rebuild);
  connect(&model_, &AppModel::activeInputsChanged, this, &InputList::refreshActivity);
  connect(&model_, &AppModel::lastEntryBySourceChanged, this, &InputList::refreshKinds);
  rebuild();
}

void InputList::rebuild() {
  // Deleting a row widget also deletes its light, name and kind children, which leaves rows_
  // dangling until it is cleared. The "no inputs" label is among these widgets too, so noInputs_
  // is reset.
  for (QWidget* row : rowWidgets_) delete row;
  rowWidgets_.clear();
  rows_.clear();
  noInputs_ = nullptr;
  for (const EndpointInfo& input : model_.inputs()) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look_.rowSpacing);
    auto* light = new ActivityLight(theme::system(theme::SystemColor::green, palette()), row);
    auto* name = new ElidedLabel(row);
    name->setFullText(QString::fromStdString(input.name));
    auto* kind = new ToneLabel(QString(), theme::TextStyle::caption, theme::Semantic::secondary, row);
    line->addWidget(light, 0, Qt::AlignVCenter);
    line->addWidget(name, 1, Qt::AlignVCenter);
    line->addWidget(kind, 0, Qt::AlignVCenter);
    layout_->addWidget(row);
    rowWidgets_.push_back(row);
    rows_.push_back({input.uniqueID, light, name, kind});
  }
  // With no inputs, rows_ stays empty, so the two refresh calls below do nothing.
  if (model_.inputs().empty()) {
    auto* none = new ToneLabel(noInputsText(), look_.font.value_or(theme::TextStyle::body), theme::Semantic::secondary, this);
    none->setObjectName(QStringLiteral("noInputs"));
    layout_->addWidget(none);
    rowWidgets_.push_back(none);
    noInputs_ = none;
  }
  // Fills new rows with the current activity and kinds straight away instead of waiting for the
  // next signal.
  refreshActivity();
  refreshKinds();
}

void InputList::refreshActivity() {
  const auto& active = model_.activeInputs();
  for (const Row& row : rows_) row.light->setActive(active.count(row.uniqueID) > 0);
}

void InputList::refreshKinds() {
  const auto& latest = model_.lastEntryBySource();
  for (const Row& row : rows_) row.kind->setValueText(latestKindText(latest, row.uniqueID));
}

void InputList::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The light colour is read from the palette when the row is built, so a palette change, such as
  // a theme switch, has to recolour the existing rows.
  if (event->type() == QEvent::PaletteChange)
    for (const Row& row : rows_) row.light->setColor(theme::system(theme::SystemColor::green, palette()));
}

}  // namespace korvane::menubar
