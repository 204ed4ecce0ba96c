/*
 * Builds the pad editor dialog and its notes fields, each of which writes its parsed notes into
 * the model's pad with a matching id. PadEditor keeps one row per pad and listens to padsChanged.
 * When the ordered list of pad ids changes, it rebuilds every row; otherwise it only updates the
 * name fields. Every edit copies the model's pads, changes the matching pad and writes the whole
 * list back with setPads.
 */
#include "send/PadEditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "components/Theme.h"
#include "model/AppModel.h"
#include "send/SendRules.h"

namespace korvane::send {

namespace {

QLabel* secondaryLabel(const QString& text, theme::TextStyle style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text, so a label never renders markup. The colour comes from the parent's palette.
  label->setTextFormat(Qt::PlainText);
  label->setFont(theme::font(style));
  theme::setTextColour(label, theme::semantic(theme::Semantic::secondary, parent->palette()));
  return label;
}

}  // namespace

NotesField::NotesField(AppModel& model, QUuid padID, MiddleC middleC, QWidget* parent)
    : QLineEdit(parent), model_(model), padID_(padID), middleC_(middleC) {
  setPlaceholderText(QStringLiteral("C4 E4 G4"));
  setAccessibleName(tr("Notes"));
  // textChanged also fires for the setText in loadNotes, which is how loading commits the
  // normalised notes.
  connect(this, &QLineEdit::textChanged, this, &NotesField::commitNotes);
}

void NotesField::loadNotes() {
  const auto& pads = model_.pads();
  const auto pad = std::find_if(pads.begin(), pads.end(), [this](const Pad& p) { return p.id == padID_; });
  // If the pad is no longer in the model, the field's text stays as it was.
  if (pad == pads.end()) return;
  setText(notesText(pad->notes, middleC_));
}

void NotesField::commitNotes() {
  const auto notes = parseNotesText(text(), middleC_);
  // Text that does not parse is not committed, so the pad keeps its last valid notes.
  if (!notes) return;
  auto pads = model_.pads();
  const auto pad = std::find_if(pads.begin(), pads.end(), [this](const Pad& p) { return p.id == padID_; });
  if (pad == pads.end()) return;
  pad->notes = *notes;
  model_.setPads(pads);
}

PadEditor::PadEditor(AppModel& model, QWidget* parent) : QDialog(parent), model_(model), grid_(new QGridLayout) {
  setObjectName(QStringLiteral("padEditor"));
  setWindowTitle(tr("Edit Pads"));
  // Window-modal, so it blocks only the window it sits over.
  setWindowModality(Qt::WindowModal);
  setFixedWidth(500);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);
  auto* title = new QLabel(tr("Edit Pads"), this);
  title->setFont(theme::font(theme::TextStyle::title3, QFont::DemiBold));
  layout->addWidget(title);
  auto* help = secondaryLabel(
      tr("Enter notes as names (C4, F#3, Bb2) or numbers, separated by spaces. Up to 8 notes per pad."),
      theme::TextStyle::callout, this);
  help->setWordWrap(true);
  layout->addWidget(help);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(10);
  grid_->addWidget(secondaryLabel(tr("Name"), theme::TextStyle::caption, this), 0, 0);
  grid_->addWidget(secondaryLabel(tr("Notes"), theme::TextStyle::caption, this), 0, 1);
  layout->addLayout(grid_);
  auto* buttons = new QHBoxLayout;
  reset_ = new QPushButton(tr("Reset to Defaults"), this);
  // Without auto-default, Return presses Done even after Reset has had the focus.
  reset_->setAutoDefault(false);
  done_ = new QPushButton(tr("Done"), this);
  done_->setDefault(true);
  buttons->addWidget(reset_);
  buttons->addStretch(1);
  buttons->addWidget(done_);
  layout->addLayout(buttons);
  connect(reset_, &QPushButton::clicked, this, &PadEditor::resetToDefaults);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  connect(&model_, &AppModel::padsChanged, this, &PadEditor::rebuildIfPadsMoved);
  buildRows();
}

void PadEditor::buildRows() {
  // Deleting the widgets also takes them out of the grid.
  for (const auto& row : rows_) {
    delete row.name;
    delete row.notes;
  }
  rows_.clear();
  shownIDs_.clear();
  const MiddleC middleC = model_.preferences().middleC();
  // A copy: loading a row's notes may write the pads back.
  const auto pads = model_.pads();
  // Grid row 0 holds the column headings, so pad rows start at row 1.
  int line = 1;
  for (const auto& pad : pads) {
    auto* name = new QLineEdit(QString::fromStdString(pad.name), this);
    name->setPlaceholderText(tr("Name"));
    name->setAccessibleName(tr("Name"));
    name->setFixedWidth(160);
    const QUuid id = pad.id;
    // textEdited fires only for user edits, not for setText. Names set by refreshNames therefore
    // do not write back to the model.
    connect(name, &QLineEdit::textEdited, this, [this, id](const QString& text) {
      auto edited = model_.pads();
      const auto found = std::find_if(edited.begin(), edited.end(), [id](const Pad& p) { return p.id == id; });
      if (found == edited.end()) return;
      found->name = text.toStdString();
      model_.setPads(edited);
    });
    auto* notes = new NotesField(model_, id, middleC, this);
    grid_->addWidget(name, line, 0);
    grid_->addWidget(notes, line, 1);
    rows_.push_back({id, name, notes});
    shownIDs_.push_back(id);
    ++line;
  }
  // Notes are loaded only after every row exists, because each load commits through setPads. If
  // that reaches rebuildIfPadsMoved, the ids already match shownIDs_, so only the names are
  // refreshed.
  for (const auto& row : rows_) row.notes->loadNotes();
}

void PadEditor::rebuildIfPadsMoved() {
  std::vector<QUuid> ids;
  for (const auto& pad : model_.pads()) ids.push_back(pad.id);
  // The ordered id lists are compared. An added, removed or reordered pad rebuilds all rows; a
  // change inside the pads keeps the rows and the text being typed.
  if (ids != shownIDs_) {
    buildRows();
    return;
  }
  refreshNames();
}

void PadEditor::refreshNames() {
  const auto& pads = model_.pads();
  // Rows and pads are paired by position. The bounds check keeps the loop inside both lists even
  // if their lengths differ.
  for (std::size_t i = 0; i < rows_.size() && i < pads.size(); ++i) {
    const QString name = QString::fromStdString(pads[i].name);
    // Setting the text only when it differs leaves a field that is being typed in untouched.
    if (rows_[i].name->text() != name) rows_[i].name->setText(name);
  }
}

void PadEditor::resetToDefaults() {
  model_.setPads(defaultPads());
  // The default pads keep their identities, so the rows stay: load what they now hold.
  refreshNames();
  // With unchanged ids, rebuildIfPadsMoved only refreshes the names, so the notes fields are
  // reloaded here.
  for (const auto& row : rows_) row.notes->loadNotes();
}

}  // namespace korvane::send
