/*
 * Assembles the Monitor screen: the filter bar above a stack that shows either the log table or a
 * placeholder, plus a toolbar group the main window places in its own toolbar. Model signals about
 * the log, pausing and search all lead to refresh. refresh recomputes the subtitle, enables or
 * disables Clear and Export, and picks a placeholder through the pure rules in MonitorViewRules.
 * The search text is mirrored both ways between the field and the model. Export takes a CSV
 * snapshot of the log, opens a save dialog that does not block, and writes the snapshot
 * atomically, with a warning box when that fails.
 */
#include "monitor/MonitorView.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "components/DataDocument.h"
#include "components/EmptyState.h"
#include "components/ExportFolder.h"
#include "components/LogSearchField.h"
#include "components/Styles.h"
#include "model/AppModel.h"
#include "model/AtomicWrite.h"
#include "monitor/FilterBar.h"
#include "monitor/LogTableModel.h"
#include "monitor/LogTableView.h"

namespace korvane::monitor {

// Members are initialised in header order, which matches this list. rows_ exists before table_,
// which takes it by reference, and toolbar_ exists before the buttons that take it as parent.
MonitorView::MonitorView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      rows_(new LogTableModel(model, this)),
      filterBar_(new FilterBar(model, this)),
      table_(new LogTableView(model, *rows_, this)),
      stack_(new QStackedWidget(this)),
      placeholderHost_(new QWidget(this)),
      toolbar_(new GlassGroup),
      pause_(new GlassButton(QStringLiteral("pause.fill"), tr("Pause"), toolbar_)),
      clear_(new GlassButton(QStringLiteral("trash"), tr("Clear"), toolbar_)),
      export_(new GlassButton(QStringLiteral("square.and.arrow.up"), tr("Export"), toolbar_)),
      search_(new LogSearchField(toolbar_)) {
  setObjectName(QStringLiteral("monitorView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filterBar_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  layout->addWidget(divider);
  auto* placeholderLayout = new QVBoxLayout(placeholderHost_);
  placeholderLayout->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(table_);
  stack_->addWidget(placeholderHost_);
  layout->addWidget(stack_, 1);

  // The toolbar group: Pause/Resume, Clear, Export and the search field.
  toolbar_->setParent(this);
  // The group is created without a parent and is parented to this view just above, so the view
  // owns it and deletes it.
  toolbar_->hide();  // until the main window takes it into its toolbar
  toolbar_->setObjectName(QStringLiteral("monitorToolbar"));
  toolbar_->contentLayout()->setSpacing(2);
  clear_->setToolTip(clearHelpText());
  export_->setToolTip(tr("Export the log as CSV"));
  search_->setFixedWidth(220);
  search_->setToolTip(searchHelpText());
  for (QWidget* control : std::initializer_list<QWidget*>{pause_, clear_, export_}) {
    toolbar_->contentLayout()->addWidget(control);
  }
  toolbar_->contentLayout()->addSpacing(4);
  toolbar_->contentLayout()->addWidget(search_);
  connect(pause_, &QAbstractButton::clicked, this, &MonitorView::togglePause);
  connect(clear_, &QAbstractButton::clicked, this, &MonitorView::clearAction);
  connect(export_, &QAbstractButton::clicked, this, &MonitorView::exportAction);
  // The field starts with the model's search text, so a search already kept in the model appears
  // when the view is created.
  search_->setText(QString::fromStdString(model_.monitorSearch()));
  connect(search_, &LogSearchField::textChanged, this,
          [this](const QString& text) { model_.setMonitorSearch(text.toStdString()); });
  // The comparison stops the model's echo of a change typed in this field from setting the field's
  // text again.
  connect(&model_, &AppModel::monitorSearchChanged, this, [this] {
    const QString text = QString::fromStdString(model_.monitorSearch());
    if (search_->text() != text) search_->setText(text);
  });

  // Ctrl+F moves the focus into the search field.
  auto* find = new QShortcut(filterShortcut(), this);
  // WindowShortcut lets the shortcut fire anywhere in this view's window, not only while the view
  // has the focus.
  find->setContext(Qt::WindowShortcut);
  connect(find, &QShortcut::activated, this, [this] { setSearchFocused(true); });

  // Every change that can alter the shown count, the total, the pause state or the search text
  // ends in refresh. Each of these may change the subtitle and the placeholder.
  connect(rows_, &LogTableModel::shownCountChanged, this, &MonitorView::refresh);
  connect(&model_, &AppModel::logChanged, this, &MonitorView::refresh);
  connect(&model_, &AppModel::entriesAppended, this, &MonitorView::refresh);
  connect(&model_, &AppModel::entriesEvicted, this, &MonitorView::refresh);
  connect(&model_, &AppModel::logCleared, this, &MonitorView::refresh);
  connect(&model_, &AppModel::monitorPausedChanged, this, &MonitorView::refreshPause);
  connect(&model_, &AppModel::monitorSearchChanged, this, &MonitorView::refresh);
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    // The middle-C setting only changes how note names are rendered, so the table just repaints.
    // The virtual destination name appears in the waiting text, so that placeholder must be
    // rebuilt.
    if (key == Preferences::middleCKey) {
      rows_->setMiddleC(model_.preferences().middleC());
      table_->viewport()->update();
    } else if (key == Preferences::virtualDestinationNameKey) {
      // Clearing the key makes the following showPlaceholder build its widget again even though
      // the placeholder kind is the same.
      placeholderKey_.clear();
      refresh();
    }
  });
  // Sets the pause button to the model's state. Through refresh, it also gives the view its first
  // subtitle and placeholder.
  refreshPause();
}

MonitorView::~MonitorView() = default;

QString MonitorView::subtitle() const { return subtitle_; }
QWidget* MonitorView::toolbarControls() const { return toolbar_; }

QString MonitorView::virtualInName() const {
  return QString::fromStdString(model_.preferences().virtualDestinationName());
}

void MonitorView::refresh() {
  // Example: with 10,000 entries in the log and 3 of them passing the filters and search, shown is
  // 3 and the subtitle reads "3 of 10,000 messages".
  const auto total = static_cast<qsizetype>(model_.log().size());
  const auto shown = static_cast<qsizetype>(rows_->rowCount());
  const QString subtitle = countText(shown, total);
  // subtitleChanged is emitted only when the text differs, so refreshes that change nothing send
  // no signal.
  if (subtitle != subtitle_) {
    subtitle_ = subtitle;
    emit subtitleChanged(subtitle_);
  }
  // Clear and Export look at the whole log, never at the filtered rows.
  clear_->setEnabled(total > 0);
  export_->setEnabled(total > 0);
  showPlaceholder(choosePlaceholder(shown, total, model_.monitorPaused(), QString::fromStdString(model_.monitorSearch())));
}

void MonitorView::refreshPause() {
  const bool paused = model_.monitorPaused();
  pause_->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
  pause_->setText(paused ? tr("Resume") : tr("Pause"));
  pause_->setAccessibleName(pause_->text());
  pause_->setToolTip(pauseHelpText(paused));
  refresh();
}

void MonitorView::showPlaceholder(LogPlaceholder placeholder) {
  const QString search = QString::fromStdString(model_.monitorSearch());
  const auto total = static_cast<qsizetype>(model_.log().size());
  // Rebuild the placeholder only when what it says changes.
  QString key = QString::number(static_cast<int>(placeholder));
  if (placeholder == LogPlaceholder::noSearchResults) key += search;
  if (placeholder == LogPlaceholder::noMatches) key += QString::number(total);
  if (placeholder == LogPlaceholder::waiting) key += virtualInName();
  // Recorded even for none, so placeholder() always reports the latest choice.
  placeholder_ = placeholder;
  // The key is cleared while the table shows, so the next placeholder is always built fresh.
  if (placeholder == LogPlaceholder::none) {
    stack_->setCurrentWidget(table_);
    placeholderKey_.clear();
    return;
  }
  stack_->setCurrentWidget(placeholderHost_);
  // The host is brought forward first. When the key is unchanged, the existing widget already says
  // the right thing and is kept.
  if (key == placeholderKey_) return;
  placeholderKey_ = key;
  // Deleting the old widget also removes it from the host's layout. On the first call the pointer
  // is null and the delete does nothing.
  delete placeholderWidget_;
  switch (placeholder) {
    case LogPlaceholder::paused:
      placeholderWidget_ = new EmptyState(tr("Monitor Paused"), QStringLiteral("pause.circle"),
                                          tr("Incoming messages aren't being logged. Routes keep running."));
      connect(placeholderWidget_->setAction(tr("Resume")), &QAbstractButton::clicked, this,
              &MonitorView::resumeAction);
      break;
    case LogPlaceholder::waiting:
      placeholderWidget_ = new EmptyState(tr("Waiting for MIDI\u2026"), QStringLiteral("waveform.path"),
                                          waitingDescription(virtualInName()));
      placeholderWidget_->setSymbolAnimated(true);
      break;
    case LogPlaceholder::noSearchResults:
      placeholderWidget_ = new EmptyState(noSearchResultsTitle(search), QStringLiteral("magnifyingglass"),
                                          tr("Check the spelling or try a new search."));
      break;
    case LogPlaceholder::noMatches:
      placeholderWidget_ =
          new EmptyState(tr("No Matching Messages"), QStringLiteral("line.3.horizontal.decrease.circle"),
                         noMatchesDescription(total));
      connect(placeholderWidget_->setAction(tr("Show All")), &QAbstractButton::clicked, this,
              &MonitorView::showAllAction);
      break;
    // Never reached, because none returns early above.
    case LogPlaceholder::none:
      break;
  }
  placeholderWidget_->setObjectName(QStringLiteral("logPlaceholder"));
  // The host's layout is the QVBoxLayout set up in the constructor with zero margins.
  placeholderHost_->layout()->addWidget(placeholderWidget_);
}

void MonitorView::togglePause() { model_.setMonitorPaused(!model_.monitorPaused()); }

void MonitorView::clearAction() { model_.clearLog(); }

// Acts only while paused, so the action cannot pause a running monitor.
void MonitorView::resumeAction() {
  if (model_.monitorPaused()) model_.setMonitorPaused(false);
}

// Clears the channel filter and the clock hiding, calling each setter only when its state is set,
// so all entries can pass again.
void MonitorView::showAllAction() {
  if (model_.monitorFilter()) model_.setMonitorFilter(std::nullopt);
  if (model_.hideClock()) model_.setHideClock(false);
}

void MonitorView::setSearchFocused(bool focused) { search_->setFocused(focused); }

void MonitorView::exportAction() {
  // Only one save dialog at a time: a second click while one is open does nothing.
  if (exportDialog_) return;
  // The document is the log at this moment; entries arriving while the dialog is open are not in it.
  exportDocument_ = model_.exportCSV();
  auto* dialog = new QFileDialog(this, tr("Export the log as CSV"));
  // The dialog deletes itself on close. Its destroyed signal then resets exportDialog_, which
  // allows the next export.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(DataDocument::nameFilters().front());
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  dialog->setDirectory(exportStartFolder());
  dialog->selectFile(tr("MIDI Log") + QStringLiteral(".csv"));
  // fileSelected fires only on accept. The folder is remembered before the write, so it is kept
  // even if the write fails.
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
    rememberExportFolder(path);
    writeExport(path);
  });
  connect(dialog, &QObject::destroyed, this, [this] { exportDialog_ = nullptr; });
  exportDialog_ = dialog;
  // open() shows the dialog window-modal and returns at once; the rest happens in the connected
  // handlers.
  dialog->open();
}

bool MonitorView::writeExport(const QString& path) {
  QString reason;
  // On failure writeAtomically fills reason, which becomes the first sentence of the informative
  // text below.
  if (writeAtomically(path, exportDocument_, &reason)) return true;
  // A failed write is shown, never silently dropped.
  auto* box = new QMessageBox(QMessageBox::Warning, tr("Couldn't export the log"),
                              tr("The log couldn't be written to \u201C%1\u201D.").arg(path),
                              QMessageBox::Ok, this);
  box->setInformativeText(tr("%1. Choose another folder, or free some space, and export again.").arg(reason));
  styleAlert(*box);
  box->setObjectName(QStringLiteral("exportError"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The box is opened without blocking and deletes itself on close; the function returns false
  // straight away.
  box->open();
  return false;
}

void MonitorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The search field starts without the keyboard focus.
  QTimer::singleShot(0, this, [this] { setSearchFocused(false); });
}

}  // namespace korvane::monitor
