/*
 * Shows the routing matrix: one cell per input/output pair inside a scroll area whose input and
 * output name headers stay frozen at the left and top. RoutingMatrix reads the RoutingFactsCache;
 * refresh rebuilds the widgets only when the ports' IDs change and otherwise updates their texts
 * in place, then refreshCells and refreshActivity push each cell's state and the activity lights.
 * The model's selection, flow and activity signals update only what they touch, refreshFlowing
 * repainting just the cells whose routes changed. Cell clicks and menu choices go back to the
 * model through runCellAction, and alignHeaders and fitHeight keep header heights and the widget's
 * height matched to the grid.
 */
#include "routing/RoutingMatrix.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "components/ActivityLight.h"
#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/PortLabel.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "routing/MatrixCell.h"
#include "routing/RoutingFacts.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;

// Width of the input names' column before the spacing next to the cells is added.
constexpr int inputHeaderWidth = 200;
constexpr int spacing = 8;

// The ports' IDs in order; comparing them with rowIDs_ and columnIDs_ decides whether the grid
// must be rebuilt.
std::vector<std::int32_t> idsOf(const std::vector<MatrixPort>& ports) {
  std::vector<std::int32_t> ids;
  ids.reserve(ports.size());
  for (const auto& port : ports) ids.push_back(port.id());
  return ids;
}
}  // namespace

// ---- MatrixScrollArea ----

// The cells' scroll area. Its viewport leaves room at the left for the input names and
// at the top for the output names: they stand outside it, so a cell scrolled into view
// is never under them, and they follow the cells' position along their own axis only,
// as a spreadsheet's frozen headers do.
class MatrixScrollArea : public QScrollArea {
 public:
  explicit MatrixScrollArea(QWidget* parent)
      : QScrollArea(parent), corner_(new QWidget(this)), top_(new QWidget(this)), side_(new QWidget(this)),
        divider_(new QFrame(this)) {
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setForegroundRole(QPalette::Mid);
    // The viewport's own moves and resizes re-place the header areas; the grid's events also
    // arrive here because QScrollArea filters the widget it holds.
    viewport()->installEventFilter(this);
  }

  QWidget* cornerArea() const { return corner_; }
  QWidget* topArea() const { return top_; }
  QWidget* sideArea() const { return side_; }
  int dividerHeight() const { return divider_->sizeHint().height(); }

  // The headers' room: `left` for the input names, `top` for the output names above the divider.
  void setHeaderRoom(int left, int top) {
    // The top margin adds the divider's height so the divider lies between the output names and
    // the cells; an unchanged room returns early, so repeated calls from alignHeaders do not
    // re-place.
    const int height = top + dividerHeight();
    if (viewportMargins() == QMargins(left, height, 0, 0)) return;
    setViewportMargins(left, height, 0, 0);
    place();
  }
  QMargins headerRoom() const { return viewportMargins(); }

  // The headers' contents, children of the top and side areas, as wide or as high as the cells.
  void setHeaders(QWidget* top, QWidget* side) {
    topContent_ = top;
    sideContent_ = side;
    follow();
  }

  QSize sizeHint() const override {
    const QMargins room = viewportMargins();
    // Adds the header room to the base hint so the headers' space is counted.
    return QScrollArea::sizeHint() + QSize(room.left(), room.top());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The viewport's geometry decides the sizes of the corner, top and side areas.
    if (watched == viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place();
    // The cells moved (scrolled, or placed anew): the headers follow.
    if (watched == widget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  void place() {
    const QRect view = viewport()->geometry();
    const int dividerTop = view.top() - dividerHeight();
    // The corner and top areas end above the divider: with setHeaderRoom(200, 40) and a 1-point
    // divider the view starts at 41 and both are 40 high.
    corner_->setGeometry(0, 0, view.left(), dividerTop);
    top_->setGeometry(view.left(), 0, view.width(), dividerTop);
    // The side area is exactly as tall as the viewport and level with it.
    side_->setGeometry(0, view.top(), view.left(), view.height());
    follow();
  }

  void follow() {
    // The grid's position goes negative as it scrolls, for example -120 after scrolling 120 to the
    // right, so the headers shift by the same amount.
    const QPoint cells = widget() ? widget()->pos() : QPoint();
    // Under the headers, as far as the cells reach.
    const QRect view = viewport()->geometry();
    // The divider stops at the cells' right edge when the grid is narrower than the view; without
    // a grid it spans the view.
    const int cellsRight = widget() ? view.left() + cells.x() + widget()->width() : view.right() + 1;
    divider_->setGeometry(0, view.top() - dividerHeight(), std::min(view.right() + 1, cellsRight), dividerHeight());
    // The output row is kept at the bottom of the top area and follows only the horizontal scroll;
    // the input column follows only the vertical scroll.
    if (QWidget* top = topContent_.data()) top->move(cells.x(), top_->height() - top->height());
    if (QWidget* side = sideContent_.data()) side->move(0, cells.y());
  }

  QWidget* corner_;
  QWidget* top_;
  QWidget* side_;
  QFrame* divider_;
  // QPointer, so header widgets deleted by a rebuild or by the empty state are never moved
  // afterwards.
  QPointer<QWidget> topContent_;
  QPointer<QWidget> sideContent_;
};

// ---- OutputHeader ----

OutputHeader::OutputHeader(QWidget* parent) : QWidget(parent), light_(new ActivityLight(accentColor(), this)) {
  // Fixed policy: each header is exactly its size hint, so it stays as wide as a cell's column.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OutputHeader::sizeHint() const {
  const QFontMetrics name(theme::font(TextStyle::callout, QFont::Medium));
  const QFontMetrics kind(theme::font(TextStyle::caption));
  // Width is one cell plus both glow margins, matching a cell's column since both rows use zero
  // spacing; height holds the light, two name lines and the kind line with 3-point gaps.
  return {int(cellWidth) + 2 * MatrixCell::margin, light_->sizeHint().height() + 3 + 2 * name.lineSpacing() + 3 + kind.height()};
}

void OutputHeader::setPort(const QString& name, const QString& kind, bool online) {
  // Unchanged values skip the repaint.
  if (name == name_ && kind == kind_ && online == online_) return;
  name_ = name;
  kind_ = kind;
  online_ = online;
  setAccessibleName(name);
  setAccessibleDescription(kind);
  light_->setColor(accentColor());
  update();
}

void OutputHeader::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours are looked up at paint time, so a palette change only needs a repaint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
}

void OutputHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An offline output's texts paint at half opacity; the light is a child widget and is not dimmed
  // by this painter.
  painter.setOpacity(online_ ? 1.0 : 0.5);
  const QSize lightSize = light_->sizeHint();
  // The light is placed during painting, centred at the top.
  light_->setGeometry((width() - lightSize.width()) / 2, 0, lightSize.width(), lightSize.height());
  const QFont nameFont = theme::font(TextStyle::callout, QFont::Medium);
  const QFont kindFont = theme::font(TextStyle::caption);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics kindMetrics(kindFont);
  const QRect column(MatrixCell::margin, 0, int(cellWidth), height());
  // The name on at most two centred lines; a longer one is cut at the end of the second.
  const int top = lightSize.height() + 3;
  QString shown = name_;
  const QRect twoLines(column.left(), top, column.width(), 2 * nameMetrics.lineSpacing());
  // A name that needs more than two lines loses one character at a time until it plus an ellipsis
  // fits, always keeping at least one character.
  if (nameMetrics.boundingRect(twoLines, Qt::TextWordWrap | Qt::AlignHCenter, shown).height() > twoLines.height()) {
    while (shown.size() > 1 &&
           nameMetrics.boundingRect(twoLines, Qt::TextWordWrap | Qt::AlignHCenter, shown + QStringLiteral("\u2026")).height() >
               twoLines.height())
      shown.chop(1);
    shown += QStringLiteral("\u2026");
  }
  painter.setFont(nameFont);
  painter.setPen(theme::semantic(Semantic::primary, palette()));
  // Measured so the kind line starts 4 points under the name's last line, whether the name takes
  // one line or two.
  const QRect nameRect = nameMetrics.boundingRect(twoLines, Qt::TextWordWrap | Qt::AlignHCenter, shown);
  painter.drawText(twoLines, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, shown);
  painter.setFont(kindFont);
  painter.setPen(theme::semantic(Semantic::secondary, palette()));
  painter.drawText(QRect(column.left(), nameRect.bottom() + 4, column.width(), kindMetrics.height()), Qt::AlignHCenter,
                   kindMetrics.elidedText(kind_, Qt::ElideRight, column.width()));
}

// ---- RoutingMatrix ----

RoutingMatrix::RoutingMatrix(AppModel& model, RoutingFactsCache& facts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      facts_(facts),
      stack_(new QStackedLayout(this)),
      empty_(new EmptyState(tr("No MIDI ports"), QStringLiteral("cable.connector"),
                            tr("Connect a MIDI device, or start an application that offers MIDI ports."), this)),
      scroll_(new MatrixScrollArea(this)),
      corner_(new QLabel(tr("Input \u2193   Output \u2192"), scroll_->cornerArea())) {
  setObjectName(QStringLiteral("routingMatrix"));
  // As high as fitHeight makes it: the page's layout neither squeezes nor stretches it.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  empty_->setObjectName(QStringLiteral("matrixEmpty"));
  // Keeps the empty state at least 220 high.
  empty_->setMinimumHeight(220);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);  // the cells take it
  // Not resizable: the grid keeps its fixed-size layout and is scrolled rather than stretched to
  // the view.
  scroll_->setWidgetResizable(false);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setBackgroundRole(QPalette::Window);
  corner_->setObjectName(QStringLiteral("matrixCorner"));
  corner_->setFont(theme::font(TextStyle::caption, QFont::DemiBold));
  auto* cornerLayout = new QHBoxLayout(scroll_->cornerArea());
  cornerLayout->setContentsMargins(0, 0, 0, 0);
  cornerLayout->addWidget(corner_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  // The corner area's layout requests reach eventFilter, so a larger corner label enlarges the
  // header room.
  scroll_->cornerArea()->installEventFilter(this);
  stack_->addWidget(empty_);
  stack_->addWidget(scroll_);

  // Any change of the facts runs the full refresh; a change of selection only needs the cells'
  // states.
  connect(&facts_, &RoutingFactsCache::changed, this, &RoutingMatrix::refresh);
  connect(&model_, &AppModel::selectedRouteIDChanged, this, &RoutingMatrix::refreshCells);
  connect(&model_, &AppModel::activeRoutesChanged, this, &RoutingMatrix::refreshFlowing);
  connect(&model_, &AppModel::activeInputsChanged, this, &RoutingMatrix::refreshActivity);
  connect(&model_, &AppModel::activeOutputsChanged, this, &RoutingMatrix::refreshActivity);
  // However a cell takes the focus (Tab, an arrow, a click at the edge), it is scrolled
  // out from under the headers.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { bringCellIntoView(now); });
  // Fills the matrix from the facts the cache computed at its construction.
  refresh();
}

bool RoutingMatrix::showsEmptyState() const { return stack_->currentWidget() == empty_; }

MatrixCell* RoutingMatrix::cell(std::size_t row, std::size_t column) const {
  // An out-of-range row or column gives null, which stepFocus uses to stop at the edge.
  if (row >= rowIDs_.size() || column >= columnIDs_.size()) return nullptr;
  return cells_[row * columnIDs_.size() + column];
}

void RoutingMatrix::refresh() {
  const RoutingFacts& facts = facts_.facts();
  // With no inputs or no outputs the empty state shows; a grid built earlier is deleted and its
  // IDs cleared, so the next refresh with ports rebuilds from scratch.
  if (facts.inputs.empty() || facts.outputs.empty()) {
    stack_->setCurrentWidget(empty_);
    if (!rowIDs_.empty() || !columnIDs_.empty()) {
      rowIDs_.clear();
      columnIDs_.clear();
      cells_.clear();
      cellOfRoute_.clear();
      inputLights_.clear();
      inputLabels_.clear();
      outputHeaders_.clear();
      rows_.clear();
      inputHeaders_.clear();
      delete grid_;
      delete outputRow_;
      delete inputColumn_;
      grid_ = nullptr;
      outputRow_ = nullptr;
      inputColumn_ = nullptr;
      updateGeometry();
    }
    return;
  }
  stack_->setCurrentWidget(scroll_);
  // Rebuilt only when the order or set of port IDs changes or no grid exists; otherwise the
  // existing widgets take the new values, so the focused cell keeps its focus.
  if (idsOf(facts.inputs) != rowIDs_ || idsOf(facts.outputs) != columnIDs_ || grid_ == nullptr) rebuild();

  for (std::size_t row = 0; row < facts.inputs.size(); ++row) {
    const MatrixPort& input = facts.inputs[row];
    inputLabels_[row]->setName(displayName(input));
    inputLabels_[row]->setDetail(QString::fromStdString(input.kindLabel()));
    inputLabels_[row]->setDimmed(!input.info.has_value());
  }
  for (std::size_t column = 0; column < facts.outputs.size(); ++column) {
    const MatrixPort& output = facts.outputs[column];
    outputHeaders_[column]->setPort(displayName(output), QString::fromStdString(output.kindLabel()), output.info.has_value());
  }
  const RouteList& routes = model_.routes();
  // Rebuilt on each refresh because the routes and their indices can change while the ports stay
  // the same.
  cellOfRoute_.clear();
  for (std::size_t row = 0; row < facts.inputs.size(); ++row) {
    const QString in = displayName(facts.inputs[row]);
    for (std::size_t column = 0; column < facts.outputs.size(); ++column) {
      const CellFacts& cell = facts.cell(row, column);
      // Same row-by-row index as the facts' cells, so refreshFlowing can reach a route's cell from
      // its ID.
      if (cell.routeIndex) cellOfRoute_.emplace(routes[*cell.routeIndex].id, row * facts.outputs.size() + column);
      // A cell with no route gets an empty summary.
      const QString summary = cell.routeIndex ? facts.summaries[*cell.routeIndex] : QString();
      cells_[row * facts.outputs.size() + column]->setTexts(in, displayName(facts.outputs[column]), summary,
                                                            cell.loopReason);
    }
  }
  // The cells' states after their texts; refreshCells also records which routes are shown as
  // flowing.
  refreshCells();
  refreshActivity();
}

void RoutingMatrix::rebuild() {
  const RoutingFacts& facts = facts_.facts();
  ++buildCount_;
  // The old widgets are deleted before new ones are made; their children (cells, lights, labels,
  // headers) go with them, and the pointer lists are cleared next.
  delete grid_;
  delete outputRow_;
  delete inputColumn_;
  rows_.clear();
  inputHeaders_.clear();
  cells_.clear();
  inputLights_.clear();
  inputLabels_.clear();
  outputHeaders_.clear();
  rowIDs_ = idsOf(facts.inputs);
  columnIDs_ = idsOf(facts.outputs);
  applyColours();

  // The output names: one row of headers as wide as the cells' columns.
  outputRow_ = new QWidget(scroll_->topArea());
  outputRow_->setObjectName(QStringLiteral("matrixOutputs"));
  auto* headerLayout = new QHBoxLayout(outputRow_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(0);  // as the cells' columns
  // Fixed-size constraint: the row takes its layout's size, so adjustSize in alignHeaders gives
  // its exact width and height.
  headerLayout->setSizeConstraint(QLayout::SetFixedSize);
  for (std::size_t column = 0; column < columnIDs_.size(); ++column) {
    auto* header = new OutputHeader(outputRow_);
    outputHeaders_.push_back(header);
    headerLayout->addWidget(header, 0, Qt::AlignBottom);
  }

  // The input names, one per row of cells, in a column of the rows' heights (alignHeaders).
  const int rowMargin = 4;
  inputColumn_ = new QWidget(scroll_->sideArea());
  inputColumn_->setObjectName(QStringLiteral("matrixInputs"));
  auto* inputsLayout = new QVBoxLayout(inputColumn_);
  inputsLayout->setContentsMargins(0, 0, 0, rowMargin);
  // The gap between rows is the spacing minus both cells' margins, as in the grid below, so each
  // name row stays level with its row of cells.
  inputsLayout->setSpacing(spacing - 2 * MatrixCell::margin);
  inputsLayout->setSizeConstraint(QLayout::SetFixedSize);
  // The same width alignHeaders measures with and passes as the left header room.
  const int headerWidth = inputHeaderWidth + spacing - MatrixCell::margin;
  for (std::size_t row = 0; row < rowIDs_.size(); ++row) {
    auto* header = new QWidget(inputColumn_);
    header->setFixedWidth(headerWidth);
    auto* inputLayout = new QHBoxLayout(header);
    // The right margin leaves the spacing, less one cell margin, between the names and the cells.
    inputLayout->setContentsMargins(0, 0, spacing - MatrixCell::margin, 0);
    inputLayout->setSpacing(10);
    auto* light = new ActivityLight(theme::system(theme::SystemColor::green, palette()), header);
    auto* label = new PortLabel(QString(), QString(), false, header);
    // At their own height, centred on the row's.
    inputLayout->addWidget(light, 0, Qt::AlignVCenter);
    inputLayout->addWidget(label, 1, Qt::AlignVCenter);
    inputLights_.push_back(light);
    inputLabels_.push_back(label);
    inputHeaders_.push_back(header);
    inputsLayout->addWidget(header);
  }
  // A name that takes more lines (a larger font) makes its row higher; a larger output
  // name, the room above the cells.
  inputColumn_->installEventFilter(this);
  outputRow_->installEventFilter(this);

  // The cells: one widget per row, so painting a cell looks at its row's few siblings,
  // not at a thousand cells of one flat grid.
  grid_ = new QWidget;
  grid_->setObjectName(QStringLiteral("matrixGrid"));
  auto* layout = new QVBoxLayout(grid_);
  layout->setContentsMargins(0, 0, 0, rowMargin);
  layout->setSpacing(spacing - 2 * MatrixCell::margin);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  for (std::size_t row = 0; row < rowIDs_.size(); ++row) {
    auto* rowWidget = new QWidget(grid_);
    auto* rowLayout = new QHBoxLayout(rowWidget);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);  // the cells carry the spacing in their glow margins
    for (std::size_t column = 0; column < columnIDs_.size(); ++column) {
      auto* cell = new MatrixCell(row, column, rowWidget);
      cells_.push_back(cell);
      // The captured row and column stay valid because any change of ports rebuilds every cell; a
      // plain click runs the connect action.
      connect(cell, &QAbstractButton::clicked, this, [this, row, column] { runCellAction(row, column, CellAction::connect); });
      connect(cell, &MatrixCell::actionChosen, this,
              [this, row, column](CellAction action) { runCellAction(row, column, action); });
      connect(cell, &MatrixCell::stepRequested, this,
              [this, row, column](int rowStep, int columnStep) { stepFocus(row, column, rowStep, columnStep); });
      rowLayout->addWidget(cell, 0, Qt::AlignVCenter);
    }
    rows_.push_back(rowWidget);
    layout->addWidget(rowWidget);
  }
  // setWidget reparents the grid into the scroll area's viewport, which then owns it.
  scroll_->setWidget(grid_);
  // Heights are aligned before the headers are shown and positioned, and fitHeight runs after,
  // since it reads the header room alignHeaders sets.
  alignHeaders();
  outputRow_->show();
  inputColumn_->show();
  scroll_->setHeaders(outputRow_, inputColumn_);
  fitHeight();
  updateGeometry();
}

void RoutingMatrix::alignHeaders() {
  // Layout requests can arrive before the first build or after the empty state has deleted the
  // widgets.
  if (grid_ == nullptr || inputColumn_ == nullptr) return;
  const int headerWidth = inputHeaderWidth + spacing - MatrixCell::margin;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    QWidget* header = inputHeaders_[row];
    // The header's own need, free of the height it was fixed at last time.
    const int named = header->layout()->hasHeightForWidth() ? header->layout()->totalHeightForWidth(headerWidth)
                                                            : header->layout()->totalSizeHint().height();
    // Each row is as high as the taller of a cell and its name, so a wrapped or larger name raises
    // the header and its row of cells together.
    const int height = std::max(cells_.front()->sizeHint().height(), named);
    // Set only when different: the layout request a change causes comes back here and then finds
    // nothing to change.
    if (header->height() != height || header->minimumHeight() != height) header->setFixedHeight(height);
    if (rows_[row]->minimumHeight() != height) rows_[row]->setFixedHeight(height);
  }
  // adjustSize applies the fixed-size layouts at once, so the output row's height read below is
  // current.
  grid_->adjustSize();
  inputColumn_->adjustSize();
  outputRow_->adjustSize();
  const int headerTop = 4;
  // Top room is 4 plus the taller of the corner label and the output row.
  scroll_->setHeaderRoom(headerWidth, headerTop + std::max(corner_->sizeHint().height(), outputRow_->height()));
}

void RoutingMatrix::stepFocus(std::size_t row, std::size_t column, int rowStep, int columnStep) {
  // Over the cells that can't be used (a loop, an offline port) to the next one that can.
  for (;;) {
    // Stops at the first row or column instead of letting the size_t wrap below zero; past the
    // last one, cell() returns null and the loop stops.
    if ((rowStep < 0 && row == 0) || (columnStep < 0 && column == 0)) return;
    row += rowStep;
    column += columnStep;
    MatrixCell* next = cell(row, column);
    if (next == nullptr) return;
    // A disabled cell is skipped and the step repeats in the same direction.
    if (next->isEnabled()) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void RoutingMatrix::applyColours() {
  theme::setTextColour(corner_, theme::semantic(Semantic::secondary, palette()));
  const QColor green = theme::system(theme::SystemColor::green, palette());
  for (ActivityLight* light : inputLights_) light->setColor(green);
}

void RoutingMatrix::bringCellIntoView(QWidget* focused) {
  // Only focus landing inside the grid scrolls; zero margins bring the cell just inside the
  // viewport, whose edges lie past the headers.
  if (grid_ == nullptr || focused == nullptr || !grid_->isAncestorOf(focused)) return;
  scroll_->ensureWidgetVisible(focused, 0, 0);
}

bool RoutingMatrix::eventFilter(QObject* watched, QEvent* event) {
  // A layout request from the input column, output row or corner means a name's size changed, so
  // the heights are aligned again and the widget's height refitted.
  if (event->type() == QEvent::LayoutRequest &&
      (watched == inputColumn_ || watched == outputRow_ || watched == scroll_->cornerArea())) {
    alignHeaders();
    fitHeight();
  }
  return QWidget::eventFilter(watched, event);
}

void RoutingMatrix::setMaximumViewHeight(int height) {
  // An unchanged maximum skips the refit.
  if (height == maximumViewHeight_) return;
  maximumViewHeight_ = height;
  fitHeight();
}

// The whole grid where it fits; else as much as the page shows, never less than one row.
void RoutingMatrix::fitHeight() {
  if (grid_ == nullptr) return;
  // Room for the horizontal scroll bar is always counted in.
  const int scrollBar = scroll_->horizontalScrollBar()->sizeHint().height();
  const int whole = scroll_->headerRoom().top() + grid_->sizeHint().height() + scrollBar;
  // With 60 of header room, a 500-high grid and a 15-high bar, whole is 575; a maximum of 300
  // gives 300, unless one row needs more.
  const int height = std::max(minimumSizeHint().height(), std::min(whole, maximumViewHeight_));
  // Already fixed at that height: nothing to do.
  if (height == scroll_->minimumHeight() && height == scroll_->maximumHeight()) return;
  scroll_->setFixedHeight(height);
  updateGeometry();
}

QSize RoutingMatrix::sizeHint() const {
  const QSize natural = QWidget::sizeHint();
  // The scroll area's own hint leaves out its scroll bars: the height fitHeight gave it.
  return showsEmptyState() ? natural : QSize(natural.width(), scroll_->minimumHeight());
}

QSize RoutingMatrix::minimumSizeHint() const {
  if (grid_ == nullptr || rows_.empty()) return empty_->minimumSizeHint();
  // Activating the grid's layout first makes the first row's geometry current.
  grid_->layout()->activate();
  const QMargins headers = scroll_->headerRoom();
  const int scrollBar = scroll_->horizontalScrollBar()->sizeHint().height();
  const int barWidth = scroll_->verticalScrollBar()->sizeHint().width();
  // One row's depth: the first row's bottom edge plus the grid's bottom margin.
  const int firstRowBottom = rows_.front()->geometry().bottom() + 1 + grid_->layout()->contentsMargins().bottom();
  // Width for one cell beside the input names, with the vertical scroll bar added below.
  const int oneCell = headers.left() + cells_.front()->sizeHint().width();
  return {oneCell + barWidth, headers.top() + firstRowBottom + scrollBar};
}

void RoutingMatrix::refreshCells() {
  // Skipped while the cells don't match the facts in count, so indices into the facts stay in
  // range.
  if (cells_.size() != facts_.facts().cells.size()) return;
  for (std::size_t index = 0; index < cells_.size(); ++index) refreshCell(index);
  // The flowing routes the cells now show, the base of refreshFlowing's next difference.
  shownFlowing_ = model_.activeRoutes();
}

void RoutingMatrix::refreshCell(std::size_t index) {
  const RoutingFacts& facts = facts_.facts();
  // Row and column from the row-by-row index: index 5 with three outputs is row 1, column 2.
  const std::size_t row = index / facts.outputs.size();
  const std::size_t column = index % facts.outputs.size();
  const CellFacts& cell = facts.cells[index];
  const Route* route = cell.routeIndex ? &model_.routes()[*cell.routeIndex] : nullptr;
  const auto& selected = model_.selectedRouteID();
  // The cell's state from whether it has a route, the route's enabled flag, the loop, selection,
  // flow, both ports' online state and bypass.
  cells_[index]->setValues(cellValues(route != nullptr, route != nullptr && route->isEnabled, cell.looping,
                                      route != nullptr && selected && *selected == route->id,
                                      route != nullptr && model_.activeRoutes().count(route->id) > 0,
                                      facts.inputs[row].info.has_value(), facts.outputs[column].info.has_value(),
                                      model_.routingBypassed()));
}

void RoutingMatrix::refreshFlowing() {
  if (cells_.size() != facts_.facts().cells.size()) return;
  const auto& active = model_.activeRoutes();
  // Only routes that started or stopped flowing are repainted; an ID with no cell finds an empty
  // range.
  for (const QUuid& id : flowChanges(shownFlowing_, active)) {
    const auto [first, end] = cellOfRoute_.equal_range(id);
    for (auto cell = first; cell != end; ++cell) refreshCell(cell->second);
  }
  shownFlowing_ = active;
}

void RoutingMatrix::refreshActivity() {
  const RoutingFacts& facts = facts_.facts();
  // Skipped while the lights and headers don't match the facts' ports.
  if (inputLights_.size() != facts.inputs.size() || outputHeaders_.size() != facts.outputs.size()) return;
  const auto& inputs = model_.activeInputs();
  const auto& outputs = model_.activeOutputs();
  for (std::size_t row = 0; row < facts.inputs.size(); ++row)
    inputLights_[row]->setActive(inputs.count(facts.inputs[row].id()) > 0);
  for (std::size_t column = 0; column < facts.outputs.size(); ++column)
    outputHeaders_[column]->light()->setActive(outputs.count(facts.outputs[column].id()) > 0);
}

void RoutingMatrix::runCellAction(std::size_t row, std::size_t column, CellAction action) {
  const RoutingFacts& facts = facts_.facts();
  if (row >= facts.inputs.size() || column >= facts.outputs.size()) return;
  // Copies: the operation replaces the facts it was handed.
  const MatrixPort input = facts.inputs[row];
  const MatrixPort output = facts.outputs[column];
  // Looked up before acting, for the edit and delete cases.
  const auto route = model_.routeBetween(input, output);
  switch (action) {
    case CellAction::connect:
    case CellAction::turnOff:
    // Connect, turn off and turn on all make the same toggleRoute call for the pair.
    case CellAction::turnOn: model_.toggleRoute(input, output); break;
    case CellAction::editSettings:
      // Edit on a cell with no route does nothing.
      if (!route) return;
      model_.setSelectedRouteID(route->id);
      model_.setShowInspector(true);
      break;
    case CellAction::deleteRoute:
      if (route) model_.deleteRoute(route->id);
      break;
    // The separator runs nothing.
    case CellAction::separator: break;
  }
}

void RoutingMatrix::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Recoloured in place: new cells would take the keyboard focus from the one that has it.
  if (event->type() == QEvent::PaletteChange) applyColours();
}

}  // namespace korvane::routing
