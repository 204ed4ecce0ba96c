// The log table: rows newest first, incremental inserts and
// evictions, filters, the selection that survives a filter, and the cells.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>

#include "monitor/LogCellRules.h"
#include "monitor/LogTableModel.h"
#include "monitor/LogTableView.h"
#include "MonitorTestSupport.h"

using namespace korvane;
using namespace korvane::monitor;
using korvane::monitor::testing::ModelFixture;

namespace {

// Reads a cell's display text, using LogColumn's value as the model's column index.
QString cell(const LogTableModel& rows, int row, LogColumn column) {
  return rows.data(rows.index(row, static_cast<int>(column))).toString();
}

}  // namespace

// Two batches appear newest first, ids 2, 1, 0 from top to bottom. Each batch arrives as
// rowsInserted at the top and never as a model reset, which would make views lose scroll position
// and selection.
TEST(LogTableModel, NewestFirstWithInsertsAtTheTopAndNoReset) {
  ModelFixture f;
  LogTableModel rows(*f.model);
  QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
  f.append({f.note(60), f.note(62)});
  f.append({f.note(64)});
  ASSERT_EQ(rows.rowCount(), 3);
  EXPECT_EQ(rows.entryIDAt(0), 2);
  EXPECT_EQ(rows.entryIDAt(2), 0);
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(inserts.count(), 2);
  // rowsInserted carries (parent, first, last), so the second batch of one row has first = last =
  // 0.
  EXPECT_EQ(inserts.at(1).at(1).toInt(), 0);
  EXPECT_EQ(inserts.at(1).at(2).toInt(), 0);
}

// With a 3-entry log, appending 5 keeps ids 2–4. The two oldest leave as one rowsRemoved of rows
// 1–2. Those rows hold ids 1 and 0 only while the first batch's three rows stand, so the removal
// is signalled before the new rows go in.
TEST(LogTableModel, EvictedEntriesLeaveFromTheBottom) {
  ModelFixture f;
  f.model->setLog(MonitorLog(3));
  LogTableModel rows(*f.model);
  QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);
  f.append({f.note(), f.note(), f.note()});
  f.append({f.note(), f.note()});
  ASSERT_EQ(rows.rowCount(), 3);
  EXPECT_EQ(rows.entryIDAt(0), 4);
  EXPECT_EQ(rows.entryIDAt(2), 2);
  ASSERT_EQ(removals.count(), 1);
  EXPECT_EQ(removals.at(0).at(1).toInt(), 1);
  EXPECT_EQ(removals.at(0).at(2).toInt(), 2);
}

// The rows follow the filters live: 5 entries, then 3 without the two clocks, then 2 in the
// control group, then 1 for the search. Later arrivals pass through the same filters: CC 7 joins
// and note 61 does not. With no group, "c4" matches only note 60, since note 61 has a different
// name.
TEST(LogTableModel, GroupFilterHideClockAndSearch) {
  ModelFixture f;
  LogTableModel rows(*f.model);
  f.append({f.note(60), f.clock(), f.control(7, 100), f.control(1, 3), f.clock()});
  EXPECT_EQ(rows.rowCount(), 5);
  f.model->setHideClock(true);
  EXPECT_EQ(rows.rowCount(), 3);
  f.model->setMonitorFilter(MessageGroup::control);
  EXPECT_EQ(rows.rowCount(), 2);
  f.model->setMonitorSearch("  VOLUME ");
  ASSERT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(cell(rows, 0, LogColumn::data), QStringLiteral("CC 7 Volume"));
  // New entries are filtered as they arrive.
  f.append({f.control(7, 1), f.note(61)});
  EXPECT_EQ(rows.rowCount(), 2);
  f.model->setMonitorSearch("c4");
  f.model->setMonitorFilter(std::nullopt);
  EXPECT_EQ(rows.rowCount(), 1);  // middle C under the C4 naming
}

// The sysex is appended second, so it is row 0. Its channel is a dash, and its raw text keeps
// eight bytes, then an ellipsis, then F7. The note on channel 3 shows its velocity and source, and
// its routed-to tooltip has one line per hit.
TEST(LogTableModel, CellsFollowTheColumnRules) {
  ModelFixture f;
  LogTableModel rows(*f.model);
  auto routed = f.note(60, 100, 3);
  routed.routedTo = {RouteHit{"Midi Through Port-0", "All channels", RouteHit::Delivery::accepted()},
                     RouteHit{"Synth", "Ch 1", RouteHit::Delivery::offline()}};
  std::vector<std::uint8_t> sysexBytes = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 1, 2, 3, 4, 5, 6, 0xF7};
  f.append({routed, f.make(MessageKind::sysex, std::nullopt, 0, 0, MIDIBytes(std::move(sysexBytes)))});
  EXPECT_EQ(cell(rows, 0, LogColumn::channel), QStringLiteral("\u2014"));
  EXPECT_EQ(cell(rows, 0, LogColumn::raw), QStringLiteral("F0 7E 7F 06 01 01 02 03 \u2026 F7"));
  EXPECT_EQ(cell(rows, 0, LogColumn::type), QStringLiteral("SysEx"));
  EXPECT_EQ(cell(rows, 1, LogColumn::channel), QStringLiteral("3"));
  EXPECT_EQ(cell(rows, 1, LogColumn::value), QStringLiteral("100"));
  EXPECT_EQ(cell(rows, 1, LogColumn::source), QStringLiteral("Keystation 49"));
  EXPECT_EQ(rows.data(rows.index(1, static_cast<int>(LogColumn::routedTo)), Qt::ToolTipRole).toString(),
            QStringLiteral("Midi Through Port-0: Sent \u00B7 All channels\nSynth: Not sent: offline \u00B7 Ch 1"));
  EXPECT_EQ(rows.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Routed to"));
}

// The model stores the selection as an entry id. Hiding the selected clock empties the view's
// selection but keeps id 1, and showing clocks again reselects row 1. Two new rows on top move
// that entry to row 3 with the id unchanged.
TEST(LogTableView, SelectionIsStoredAndSurvivesAFilterThatHidesIt) {
  ModelFixture f;
  LogTableModel rows(*f.model);
  LogTableView view(*f.model, rows);
  f.append({f.note(), f.clock(), f.note()});
  view.selectRow(1);  // the clock
  EXPECT_EQ(f.model->selectedEntryID(), 1);
  f.model->setHideClock(true);
  EXPECT_EQ(f.model->selectedEntryID(), 1);
  EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
  f.model->setHideClock(false);
  ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 1);
  // New rows at the top keep the same entry selected.
  f.append({f.note(), f.note()});
  EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 3);
  EXPECT_EQ(f.model->selectedEntryID(), 1);
}

// While at the top, new rows keep the view pinned there, with row 0 under viewport y = 1. After
// scrolling down, three arrivals must leave the same entry under y = 1, so new rows do not move
// what is being read.
TEST(LogTableView, NewestStayInViewAtTheTopOtherwiseRowsStayStill) {
  ModelFixture f;
  LogTableModel rows(*f.model);
  LogTableView view(*f.model, rows);
  view.resize(800, 300);
  view.show();
  std::vector<LogEntry> batch;
  for (int i = 0; i < 200; ++i) batch.push_back(f.note());
  f.append(std::move(batch));
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.isAtTop());
  f.append({f.note(), f.note()});
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.isAtTop());
  EXPECT_EQ(view.rowAt(1), 0);

  // Sets the scroll bar 50 default row heights in, away from the top.
  view.verticalScrollBar()->setValue(view.verticalHeader()->defaultSectionSize() * 50);
  QCoreApplication::processEvents();
  const auto readID = rows.entryIDAt(view.rowAt(1));
  f.append({f.note(), f.note(), f.note()});
  QCoreApplication::processEvents();
  EXPECT_EQ(rows.entryIDAt(view.rowAt(1)), readID);
}

namespace {

// The leftmost column of dark (text) pixels in a strip of the image, or -1.
int firstInkColumn(const QImage& image, const QRect& strip) {
  // Columns are scanned left to right, with each column read top to bottom, so the first hit is
  // the leftmost x holding any pixel darker than gray 170.
  for (int x = strip.left(); x <= strip.right(); ++x) {
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
      if (qGray(image.pixel(x, y)) < 170) return x;
    }
  }
  return -1;
}

}  // namespace

// A column's title starts where its cells' text starts, in the columns of plain text.
TEST(LogTableView, HeadersLineUpWithTheirColumnsText) {
  // On a white palette, the first dark pixel within 30 px of a column's left edge must be within 1
  // px in the header and in row 0. This is checked for the time, source and data columns.
  ModelFixture f;
  LogTableModel rows(*f.model);
  f.append({f.note(60)});
  LogTableView table(*f.model, rows);
  table.setPalette(QPalette(Qt::white));
  table.resize(900, 200);
  table.show();
  QCoreApplication::processEvents();
  const QImage image = table.grab().toImage();
  QHeaderView* header = table.horizontalHeader();
  const int headerHeight = header->height();
  // The grab includes the header, so row 0's top in the image is the header height plus the row's
  // viewport position.
  const int rowTop = headerHeight + table.rowViewportPosition(0);
  const int rowHeight = table.rowHeight(0);
  for (LogColumn column : {LogColumn::time, LogColumn::source, LogColumn::data}) {
    const int index = static_cast<int>(column);
    const int left = header->sectionViewportPosition(index);
    // The strips skip 1 px at the section's edge and a few pixels at the top and bottom, so edge
    // lines are not read as text.
    const int headerInk = firstInkColumn(image, QRect(left + 1, 3, 30, headerHeight - 6));
    const int cellInk = firstInkColumn(image, QRect(left + 1, rowTop + 2, 30, rowHeight - 4));
    ASSERT_GE(headerInk, 0) << index;
    ASSERT_GE(cellInk, 0) << index;
    EXPECT_NEAR(headerInk, cellInk, 1) << columnTitle(column).toStdString();
  }
}

// With a larger desktop font the columns widen with the text, so a time still fits its
// column whole, as it does at the default size.
TEST(LogTableView, ColumnsWidenWithTheFont) {
  // For 9, 14 and 20 point body fonts, the time column's ideal width must hold "00:01.040" in the
  // system fixed font at 0.95 of the body size, plus the text inset on both sides. It must also
  // never be narrower than the width given with no font argument.
  QFont body = QApplication::font();
  for (const double points : {9.0, 14.0, 20.0}) {
    body.setPointSizeF(points);
    const int time = columnWidth(LogColumn::time, body).ideal;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(points * 0.95);
    EXPECT_LE(QFontMetrics(mono).horizontalAdvance(QStringLiteral("00:01.040")) + 2 * cellTextInset, time) << points;
    EXPECT_GE(time, columnWidth(LogColumn::time).ideal);
  }
}
