/*
 * Shows LogTableModel's rows in a table whose cells are drawn by LogCellDelegate, with column
 * titles inset to line up with the cell text. Each column's wanted width is its ideal width or the
 * width the user dragged it to, and all wanted widths are fitted to the viewport on every viewport
 * resize. Before rows go in, the scroll position is saved; afterwards it is moved so the rows
 * being read stay still. Selection is bound both ways to the model's selected entry id:
 * followingRows_ marks selection changes caused by rows moving, so they are not written back. A
 * focus ring is painted around the viewport while the table has focus.
 */
#include "monitor/LogTableView.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QScrollBar>

#include <numeric>

#include "components/FocusRing.h"
#include "components/ReadingOrder.h"
#include "components/Style.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "monitor/LogCellDelegate.h"
#include "monitor/LogCellRules.h"
#include "monitor/LogTableModel.h"

namespace korvane::monitor {

namespace {

// The column titles stand where the cells' text starts, not at the style's own margin.
class LogHeaderView : public QHeaderView {
 public:
  explicit LogHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  // The style draws only the section's background, since CE_HeaderSection paints no label; the
  // title is then drawn here at the cells' inset.
  void paintSection(QPainter* painter, const QRect& rect, int section) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = section;
    option.state |= QStyle::State_Enabled;
    // The active state follows the window, so the header is drawn the way the style draws it in an
    // inactive window.
    if (window()->isActiveWindow()) option.state |= QStyle::State_Active;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    const QString title = model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString();
    // The title is inset by cellTextInset on both sides to match the cell text, and is elided when
    // the column is narrower.
    const QRect label = rect.adjusted(cellTextInset, 0, -cellTextInset, 0);
    // The font and pen are restored so the painter is left as the header found it.
    painter->save();
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fontMetrics().elidedText(title, Qt::ElideRight, label.width()));
    painter->restore();
  }
};

}  // namespace

LogTableView::LogTableView(AppModel& model, LogTableModel& rows, QWidget* parent)
    : QTableView(parent), model_(model), rows_(rows), delegate_(new LogCellDelegate(rows, this)) {
  setObjectName(QStringLiteral("logTable"));
  setAccessibleName(tr("Message log"));
  setHorizontalHeader(new LogHeaderView(this));
  setModel(&rows_);
  setItemDelegate(delegate_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  passTabOn(*this);
  // With per-pixel scrolling the scroll bar value is a pixel offset, which keepRowsStill relies on
  // when it adds the inserted rows' height.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setAlternatingRowColors(true);
  setFrameShape(QFrame::NoFrame);
  setSortingEnabled(false);

  auto* vertical = verticalHeader();
  vertical->hide();
  // Every row has the delegate's height and can't be resized, so inserting n rows moves the
  // content by n times that height.
  vertical->setSectionResizeMode(QHeaderView::Fixed);
  vertical->setDefaultSectionSize(delegate_->rowHeight());
  // The minimum is lowered so a delegate height below the header's default minimum is not raised
  // to it.
  vertical->setMinimumSectionSize(1);

  auto* horizontal = horizontalHeader();
  horizontal->setHighlightSections(false);
  horizontal->setSectionsMovable(false);
  horizontal->setSectionResizeMode(QHeaderView::Interactive);
  horizontal->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The last column takes the room to spare: fitColumns gives it that.
  horizontal->setStretchLastSection(false);
  // The header lets no column be dragged below 26 pixels; the handler below may hold it wider
  // still.
  horizontal->setMinimumSectionSize(26);
  applyColumnWidths();
  // Keep each column within its stated minimum and maximum while the user resizes; the
  // width the user leaves is the one the column wants from then on.
  connect(horizontal, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    // Widths the view sets while fitting are not taken as the user's choice.
    if (fitting_) return;
    const auto width = monitor::columnWidth(static_cast<LogColumn>(column), theme::font(theme::TextStyle::body));
    const int minimum = delegate_->minimumWidth(column, horizontalHeader()->fontMetrics());
    // For example, a column with minimum 40 and maximum 120 dragged to 150 is held at 120, and
    // dragged to 20 it is held at 40. A maximum of 0 means no upper limit.
    const int clamped = std::max(minimum, width.maximum > 0 ? std::min(size, width.maximum) : size);
    wantedWidths_[static_cast<std::size_t>(column)] = clamped;
    // Setting the width again re-enters this handler with the clamped size, which then passes
    // through unchanged.
    if (clamped != size) setColumnWidth(column, clamped);
  });

  // These connections are made after setModel, so they run after the header and
  // the view have taken the new rows in.
  connect(&rows_, &QAbstractItemModel::rowsAboutToBeInserted, this, &LogTableView::rememberScroll);
  connect(&rows_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { keepRowsStill(first == 0 ? last - first + 1 : 0); });
  // While rows leave or the model resets, selection changes are the table's doing, not the user's;
  // afterwards the stored entry is selected again.
  connect(&rows_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { followingRows_ = true; });
  connect(&rows_, &QAbstractItemModel::rowsRemoved, this, [this] {
    followingRows_ = false;
    selectStoredEntry();
  });
  connect(&rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { followingRows_ = true; });
  connect(&rows_, &QAbstractItemModel::modelReset, this, [this] {
    followingRows_ = false;
    selectStoredEntry();
  });
  // The user's choice goes to the model, and the model's choice, whether made here or elsewhere,
  // selects the row.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &LogTableView::storeSelection);
  connect(&model_, &AppModel::selectedEntryIDChanged, this, &LogTableView::selectStoredEntry);
  selectStoredEntry();
}

// Each column's minimum comes from the delegate, measured with the header's font.
std::vector<int> LogTableView::columnMinimums() const {
  std::vector<int> minimums;
  for (int column = 0; column < logColumnCount; ++column)
    minimums.push_back(delegate_->minimumWidth(column, horizontalHeader()->fontMetrics()));
  return minimums;
}

void LogTableView::applyColumnWidths() {
  const QFont body = theme::font(theme::TextStyle::body);
  const std::vector<int> minimums = columnMinimums();
  // Any widths the user dragged are dropped: each column wants its ideal width again, but never
  // less than its minimum.
  wantedWidths_.clear();
  for (int column = 0; column < logColumnCount; ++column) {
    const int ideal = monitor::columnWidth(static_cast<LogColumn>(column), body).ideal;
    wantedWidths_.push_back(std::max(ideal, minimums[static_cast<std::size_t>(column)]));
  }
  fitColumns();
}

void LogTableView::fitColumns() {
  const std::vector<int> widths = fittedColumnWidths(viewport()->width(), wantedWidths_, columnMinimums());
  // fitting_ stops the resize handler from storing these widths as wanted ones. Only columns whose
  // width differs are set, so no needless resize signals go out.
  fitting_ = true;
  for (int column = 0; column < logColumnCount; ++column) {
    const int width = widths[static_cast<std::size_t>(column)];
    if (columnWidth(column) != width) setColumnWidth(column, width);
  }
  fitting_ = false;
}

QSize LogTableView::minimumSizeHint() const {
  // For example, minimums summing to 600, a 15-pixel scroll bar and no frame give a width of 615;
  // the height holds the header and three rows.
  const int frame = 2 * frameWidth();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  const int rows = 3;
  const std::vector<int> minimums = columnMinimums();
  return {std::accumulate(minimums.begin(), minimums.end(), 0) + scrollBar + frame,
          horizontalHeader()->sizeHint().height() + rows * delegate_->rowHeight() + frame};
}

bool LogTableView::viewportEvent(QEvent* event) {
  // The viewport narrows with the window and when the vertical scroll bar comes.
  if (event->type() == QEvent::Resize) fitColumns();
  return QTableView::viewportEvent(event);
}

void LogTableView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The cells draw no focus of their own: while the keys go to the log, the ring goes round
  // it, shown as the style shows it on other controls.
  QStyleOption option;
  option.initFrom(this);
  // When the style shows no focus for this state, nothing more is painted.
  if (!Style::showsFocus(&option)) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  paintFocusRing(painter, QRectF(viewport()->rect()), 4, groundOf(this));
}

void LogTableView::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // The ring depends on focus, so the viewport is repainted when focus comes and goes.
  viewport()->update();
}

void LogTableView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void LogTableView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // Scrolling moves the painted pixels, the ring's with them: it is painted afresh.
  if (hasFocus()) viewport()->update();
}

// Row 0 holds the newest entry, so a value of 0 means the newest rows are in view.
bool LogTableView::isAtTop() const { return verticalScrollBar()->value() <= 0; }

void LogTableView::rememberScroll() {
  // This runs just before rows go in. The position and whether it was at the top are kept, and
  // storeSelection ignores the selection changes while rows move.
  wasAtTop_ = isAtTop();
  scrollBefore_ = verticalScrollBar()->value();
  followingRows_ = true;
}

void LogTableView::keepRowsStill(int inserted) {
  followingRows_ = false;
  if (inserted <= 0) return;
  auto* bar = verticalScrollBar();
  // A view at the top stays at the top, so the new rows come into view.
  if (wasAtTop_) {
    bar->setValue(0);
    return;
  }
  // The scroll range follows the new rows only at the next layout; take it in now.
  updateGeometries();
  // For example, at 200 pixels with rows 20 high, three new rows move the value to 260, keeping
  // the same rows on screen.
  bar->setValue(scrollBefore_ + inserted * verticalHeader()->defaultSectionSize());
}

void LogTableView::selectStoredEntry() {
  const auto stored = model_.selectedEntryID();
  const auto row = stored ? rows_.rowOfEntry(*stored) : std::nullopt;
  const auto current = selectionModel()->selectedRows();
  // Nothing changes when the stored entry's row is the only one selected, or when no stored entry
  // is shown and nothing is selected.
  if (row && current.size() == 1 && current.front().row() == *row) return;
  if (!row && current.isEmpty()) return;
  // A stored entry that a filter hides stays stored: only the table's selection empties.
  followingRows_ = true;
  // followingRows_ keeps storeSelection from writing this back; otherwise clearing the selection
  // for a hidden entry would clear the stored id.
  if (row) {
    selectionModel()->select(rows_.index(*row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    selectionModel()->clearSelection();
  }
  followingRows_ = false;
}

void LogTableView::storeSelection() {
  // Changes the table itself makes are not stored.
  if (followingRows_) return;
  const auto selected = selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    model_.setSelectedEntryID(std::nullopt);
  } else {
    // Selection is single, so the first selected row is the one whose id goes to the model.
    model_.setSelectedEntryID(rows_.entryIDAt(selected.front().row()));
  }
}

void LogTableView::changeEvent(QEvent* event) {
  // A palette or style change drops the delegate's caches. A font change also resizes the rows and
  // resets the columns to the new font's ideal widths, which drops any dragged widths.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) delegate_->clearCaches();
  if (event->type() == QEvent::FontChange) {
    delegate_->refreshFonts();
    verticalHeader()->setDefaultSectionSize(delegate_->rowHeight());
    applyColumnWidths();
  }
  QTableView::changeEvent(event);
}

}  // namespace korvane::monitor
