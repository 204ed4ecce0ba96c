/*
 * Mirrors the model's presets as an editable list and sends every change back through the model.
 * refresh compares the model's preset ids with ids_, rebuilds the rows only when that list
 * changed, and otherwise just updates counts and check marks. The selection is kept as a preset id
 * in selection_, not a row, so it survives rebuilds and moves; setSelection maps it back to a row
 * with the list's signals blocked. A drop on the list becomes moveRequested and then a model move,
 * and the model's change signals drive refresh. Import and export share one file dialog at a time,
 * tracked in fileDialog_, and report failures and imports on the message line.
 */
#include "routing/PresetManager.h"

#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/Colors.h"
#include "components/DataDocument.h"
#include "components/ExportFolder.h"
#include "components/Icons.h"
#include "components/ReadingOrder.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "model/AtomicWrite.h"
#include "model/StateStore.h"
#include "routing/RoutingViewRules.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;

// The JSON filter of the file dialogs, worded once for every data file of the app.
QString jsonFilter() { return DataDocument::nameFilters().filter(QStringLiteral("*.json")).value(0); }
}  // namespace

// ---- PresetListView ----

PresetListView::PresetListView(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  passTabOn(*this);
  // InternalMove lets rows be dragged within the list only; dropEvent below takes over the drop
  // itself.
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setDragDropOverwriteMode(false);
}

void PresetListView::dropEvent(QDropEvent* event) {
  // The dragged row is taken to be the current row; with none (-1) no move is emitted.
  const int from = currentRow();
  const QModelIndex target = indexAt(event->position().toPoint());
  // A drop on empty space below the items appends: with 4 presets the destination is 4.
  int destination = count();
  // The destination is an insertion index counted before the move. Dropping above or onto row 1
  // gives 1; dropping below row 1 gives 2.
  if (target.isValid()) destination = dropIndicatorPosition() == BelowItem ? target.row() + 1 : target.row();
  // The model reorders; the rows follow its change. Qt must not move the item widgets itself.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (from >= 0) emit moveRequested(from, destination);
}

// ---- PresetRow ----

PresetRow::PresetRow(const QString& name, QWidget* parent)
    : QWidget(parent), name_(new QLineEdit(name, this)), count_(new QLabel(this)), check_(new QLabel(this)) {
  // The name field takes the stretch (factor 1), so the count and the check mark sit at the
  // trailing edge.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 8, 2);
  layout->setSpacing(8);
  name_->setFrame(false);
  name_->setPlaceholderText(tr("Name"));
  name_->setAccessibleName(tr("Name"));
  name_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // A transparent base lets the row's own background, selection highlight included, show through
  // the frameless field.
  QPalette fieldPalette = name_->palette();
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  name_->setPalette(fieldPalette);
  count_->setFont(theme::font(TextStyle::caption));
  check_->setFixedSize(14, 14);
  layout->addWidget(name_, 1);
  layout->addWidget(count_);
  layout->addWidget(check_);
  applyColours();
}

// The count text and the accessible name are set on every call, but colours are recomputed only
// when the current flag actually changes.
void PresetRow::setValues(const QString& count, bool current) {
  count_->setText(count);
  check_->setAccessibleName(current ? tr("Current preset") : QString());
  if (current == current_) return;
  current_ = current;
  applyColours();
}

// Recolours only on a real change, so repeated calls with the same state cost nothing.
void PresetRow::setRowSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  applyColours();
}

// Colours are baked into palettes and a pixmap, so a palette change, such as a theme switch, must
// derive them again.
void PresetRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColours();
}

void PresetRow::applyColours() {
  const QPalette& pal = palette();
  QPalette field = name_->palette();
  // On a selected row the name uses the selected-text colour; otherwise it uses the row palette's
  // normal text colour.
  field.setColor(QPalette::Text, selected_ ? theme::selectedText(pal) : pal.color(QPalette::Text));
  name_->setPalette(field);
  theme::setTextColour(count_, selected_ ? theme::selectedText(pal) : theme::semantic(Semantic::secondary, pal));
  // On the selected row the accent would vanish into the highlight.
  const QColor mark = selected_ ? theme::selectedText(pal) : accentColor();
  // The check mark is drawn at the screen's pixel ratio to stay sharp. A non-current row gets an
  // empty pixmap, and the label's fixed 14×14 size keeps the column width.
  check_->setPixmap(current_ ? symbolPixmap(QStringLiteral("checkmark"), mark, 14, devicePixelRatioF()) : QPixmap());
}

// ---- PresetManager ----

PresetManager::PresetManager(AppModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      list_(new PresetListView(this)),
      description_(new QLabel(managerDescription(), this)),
      messageLabel_(new QLabel(this)),
      duplicate_(new QPushButton(tr("Duplicate"), this)),
      delete_(new QPushButton(tr("Delete"), this)),
      import_(new QPushButton(tr("Import\u2026"), this)),
      export_(new QPushButton(tr("Export\u2026"), this)),
      done_(new QPushButton(tr("Done"), this)) {
  setObjectName(QStringLiteral("presetManager"));
  setWindowTitle(tr("Manage Presets"));
  // WindowModal blocks only the window the dialog belongs to, not the whole application.
  setWindowModality(Qt::WindowModal);
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  auto* title = new QLabel(tr("Manage Presets"), this);
  title->setFont(theme::font(TextStyle::title3, QFont::DemiBold));
  layout->addWidget(title);
  description_->setFont(theme::font(TextStyle::callout));
  description_->setWordWrap(true);
  layout->addWidget(description_);
  list_->setObjectName(QStringLiteral("presetList"));
  followSelection(*list_);
  list_->setMinimumHeight(220);
  layout->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  // With auto-default off, a button does not become the Return target just because it has focus.
  // Return then goes to Done, the default set below, including from inside a name field.
  for (QPushButton* button : {duplicate_, delete_, import_, export_, done_}) button->setAutoDefault(false);
  buttons->addWidget(duplicate_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(import_);
  buttons->addWidget(export_);
  layout->addLayout(buttons);
  messageLabel_->setObjectName(QStringLiteral("presetMessage"));
  messageLabel_->setTextFormat(Qt::PlainText);
  messageLabel_->setWordWrap(true);
  messageLabel_->setFont(theme::font(TextStyle::caption));
  // Stays hidden until setMessage gets non-empty text.
  messageLabel_->hide();
  applyColours();
  layout->addWidget(messageLabel_);
  auto* doneRow = new QHBoxLayout;
  doneRow->addStretch(1);
  done_->setDefault(true);
  doneRow->addWidget(done_);
  layout->addLayout(doneRow);

  connect(duplicate_, &QPushButton::clicked, this, &PresetManager::duplicateAction);
  connect(delete_, &QPushButton::clicked, this, &PresetManager::deleteAction);
  connect(import_, &QPushButton::clicked, this, &PresetManager::importAction);
  connect(export_, &QPushButton::clicked, this, &PresetManager::exportAction);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  connect(list_, &PresetListView::moveRequested, this, &PresetManager::moveAction);
  // rebuild and setSelection block the list's signals, so this only runs for row changes made in
  // the list itself. It maps the row to an id through ids_; a row out of range, or -1, clears the
  // selection.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    selection_ = row >= 0 && row < int(ids_.size()) ? std::optional<QUuid>(ids_[std::size_t(row)]) : std::nullopt;
    refreshButtons();
  });
  // A rename typed into a field also arrives here as presetsChanged; refresh keeps the fields when
  // only names changed.
  connect(&model_, &AppModel::presetsChanged, this, &PresetManager::refresh);
  connect(&model_, &AppModel::currentPresetIDChanged, this, &PresetManager::refresh);
  refresh();
  // Opened, the dialog has chosen nothing: the first name field or the list taking the
  // focus would select a row and make Delete live.
  done_->setFocus();
}

void PresetManager::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColours();
}

// All colours are taken from the dialog's current palette, so this also runs on every palette
// change.
void PresetManager::applyColours() {
  const QPalette& pal = palette();
  theme::setTextColour(description_, theme::semantic(Semantic::secondary, pal));
  theme::setTextColour(messageLabel_, theme::semantic(Semantic::secondary, pal));
  duplicate_->setIcon(symbolIcon(QStringLiteral("plus.square.on.square"), theme::semantic(Semantic::primary, pal), 14));
  // Red while it can delete, in its shade that reads; disabled, it looks disabled like the others.
  const QColor red = textColor(theme::system(theme::SystemColor::red, pal), pal);
  delete_->setIcon(symbolIcon(QStringLiteral("trash"), red, 14));
  QPalette destructive = delete_->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) destructive.setColor(group, QPalette::ButtonText, red);
  delete_->setPalette(destructive);
}

void PresetManager::refresh() {
  std::vector<QUuid> ids;
  // Only the ids are compared here: a rename or a change of route count keeps the same ids and so
  // never rebuilds.
  for (const RoutePreset& preset : model_.presets()) ids.push_back(preset.id);
  // Typing a name changes the presets too: the fields stay as they are unless the list itself changed.
  if (ids != ids_) {
    ids_ = std::move(ids);
    rebuild();
  }
  const auto& presets = model_.presets();
  // The bound on both sizes guards against a mismatch between the model and the rows; after a
  // rebuild the two are the same length.
  for (std::size_t i = 0; i < presets.size() && i < rows_.size(); ++i)
    rows_[i]->setValues(routeCountText(qsizetype(presets[i].routes.size())), presets[i].id == model_.currentPresetID());
  // The stored id is mapped to its row again. If that preset is gone, for example deleted
  // elsewhere, the selection becomes empty and the buttons turn off.
  setSelection(selection_);
}

void PresetManager::rebuild() {
  // Clearing the list would otherwise emit currentRowChanged with -1 and wipe selection_ before
  // refresh can restore it.
  const QSignalBlocker blocker(list_);
  list_->clear();
  // list_->clear() destroys the items together with their item widgets, so the old row pointers
  // must not be kept.
  rows_.clear();
  for (const RoutePreset& preset : model_.presets()) {
    auto* item = new QListWidgetItem(list_);
    item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
    auto* row = new PresetRow(QString::fromStdString(preset.name));
    // The item takes the row widget's preferred size, so its height fits the field and the labels.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    rows_.push_back(row);
    const QUuid id = preset.id;
    // The lambda captures the preset id, not the row index, so each keystroke renames the right
    // preset.
    connect(row->nameField(), &QLineEdit::textEdited, this,
            [this, id](const QString& name) { model_.renamePreset(id, name.toStdString()); });
    // A click into a name field selects its row.
    row->nameField()->installEventFilter(this);
    // eventFilter reads this property to know which preset a field belongs to.
    row->nameField()->setProperty("presetID", id);
  }
  showSelection(*list_);
}

bool PresetManager::eventFilter(QObject* watched, QEvent* event) {
  // Both a click and keyboard focus (Tab) into a name field select its preset. Returning the base
  // result lets the event still reach the field, so editing starts normally.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    const QVariant id = watched->property("presetID");
    if (id.isValid()) setSelection(id.toUuid());
  }
  return QDialog::eventFilter(watched, event);
}

void PresetManager::setSelection(std::optional<QUuid> id) {
  int row = -1;
  if (id)
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (ids_[i] == *id) row = int(i);
  // An id that is not in ids_ is dropped, so selection_ only ever names a listed preset.
  selection_ = row >= 0 ? id : std::nullopt;
  {
    const QSignalBlocker blocker(list_);
    // With no row, the highlight is cleared as well as the current index.
    if (row < 0) list_->clearSelection();
    list_->setCurrentRow(row);
  }
  showSelection(*list_);
  refreshButtons();
}

void PresetManager::refreshButtons() {
  duplicate_->setEnabled(selection_.has_value());
  // Delete needs a selection and at least two presets, so the last preset can never be deleted
  // here.
  delete_->setEnabled(selection_.has_value() && model_.presets().size() >= 2);
}

void PresetManager::setMessage(const QString& text) {
  message_ = text;
  messageLabel_->setText(text);
  // Empty text hides the line rather than leaving a blank gap.
  messageLabel_->setVisible(!text.isEmpty());
}

void PresetManager::duplicateAction() {
  if (selection_) model_.duplicatePreset(*selection_);
  // The model's change has already run refresh, possibly rebuilding the rows; this puts the
  // selection back on the original preset's row and updates the buttons.
  setSelection(selection_);
}

void PresetManager::deleteAction() {
  const auto selected = selection_;
  if (selected) model_.deletePreset(*selected);
  // After a delete nothing is selected, so Delete stays disabled until another row is picked.
  setSelection(std::nullopt);
}

void PresetManager::moveAction(int from, int destination) {
  // The id is saved before the move; the model's change runs refresh, and setSelection then finds
  // the preset at its new row.
  const auto selected = selection_;
  model_.movePresets({from}, destination);
  setSelection(selected);
}

QString PresetManager::startFolder() { return exportStartFolder(); }

void PresetManager::exportAction() {
  // Only one file dialog is open at a time; a second click while one is showing does nothing.
  if (fileDialog_) return;
  // The document is taken when Export is clicked, so the file holds the presets as they were at
  // that moment, even if they are edited while the save dialog is open.
  exportDocument_ = model_.exportPresets();
  auto* dialog = new QFileDialog(this, tr("Export Presets"), startFolder());
  dialog->setObjectName(QStringLiteral("exportDialog"));
  // open() shows the dialog without blocking, and WA_DeleteOnClose frees it on close. The
  // destroyed connection below then clears fileDialog_, so a new dialog can open.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(jsonFilter());
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->selectFile(tr("Korvane Presets", "the file name an export suggests") + QStringLiteral(".json"));
  connect(dialog, &QFileDialog::fileSelected, this, &PresetManager::exportTo);
  connect(dialog, &QObject::destroyed, this, [this] { fileDialog_ = nullptr; });
  fileDialog_ = dialog;
  dialog->open();
}

void PresetManager::exportTo(const QString& path) {
  // A direct call, with no document taken by exportAction, exports the model's presets as they are
  // now.
  if (exportDocument_.isEmpty()) exportDocument_ = model_.exportPresets();
  QString reason;
  if (writeAtomically(path, exportDocument_, &reason)) {
    // The folder is remembered only after a successful write, so a later dialog starts there.
    rememberExportFolder(path);
    return;
  }
  // The write's own reason is shown when it has one, with a general sentence as the fallback.
  setMessage(exportFailedMessage(reason.isEmpty() ? tr("The file couldn't be written.") : reason));
}

void PresetManager::importAction() {
  if (fileDialog_) return;
  auto* dialog = new QFileDialog(this, tr("Import Presets"), startFolder());
  dialog->setObjectName(QStringLiteral("importDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFile only accepts a file that is already there.
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(jsonFilter());
  connect(dialog, &QFileDialog::fileSelected, this, &PresetManager::importFrom);
  connect(dialog, &QObject::destroyed, this, [this] { fileDialog_ = nullptr; });
  fileDialog_ = dialog;
  dialog->open();
}

void PresetManager::importFrom(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reports the system's error text and leaves the model untouched.
  if (!file.open(QIODevice::ReadOnly)) {
    setMessage(importFailedMessage(file.errorString()));
    return;
  }
  // One byte past the cap is enough for the model to refuse an oversized file.
  const QByteArray contents = file.read(StateStore::maxImportSize + 1);
  if (file.error() != QFileDevice::NoError) {
    setMessage(importFailedMessage(file.errorString()));
    return;
  }
  QString error;
  // A returned value means success and is passed to importedMessage; an empty result means
  // failure, reported with the model's error text.
  const auto added = model_.importPresets(contents, &error);
  setMessage(added ? importedMessage(*added) : importFailedMessage(error));
}

}  // namespace korvane::routing
