// How the pages lay themselves out in the real main window as it is resized, and with
// a large desktop font on a small screen: the Send control boxes follow the width the
// window has now, the side panes give way before the page, and a page that can't
// shrink further scrolls sideways instead of being cut.
#include "tests/app/AppFixture.h"

#include "app/PaneWidths.h"
#include "app/StatusBar.h"
#include "monitor/FilterBar.h"
#include "send/ControlBox.h"
#include "send/SendRules.h"
#include "send/SendView.h"
#include "tests/support/ApplicationFont.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

namespace korvane::testing {
namespace {

struct PageLayoutTest : LaunchedAppFixture {
  send::SendView& sendView() { return showPage<send::SendView>(AppMode::send); }
  void resizeWindow(int width) {
    window().resize(width, 900);
    ASSERT_TRUE(spinUntil([&] { return window().width() == width; }));
    processEventsFor(20);
  }
};

// After maximising, restoring or snapping, the boxes take the column count of the new
// width at once, in both directions.
TEST_F(PageLayoutTest, SendControlBoxesFollowOneResizeOfTheWindow) {
  send::SendView& view = sendView();
  for (const int width : {1600, 900, 1600}) {
    SCOPED_TRACE(width);
    resizeWindow(width);
    const int gridWidth = view.scrollArea()->viewport()->width() - 48;
    const int columns = send::controlColumnCount(gridWidth);
    EXPECT_EQ(view.controlColumns(), columns) << "grid " << gridWidth;
    // The boxes stand in that many columns: the first row holds `columns` of them.
    const auto& boxes = view.controlBoxes();
    const int firstRowY = boxes.front()->y();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [&](send::ControlBox* box) { return box->y() == firstRowY; }),
              columns);
  }
}

TEST(PaneWidths, TheSidePanesGiveWayBeforeThePage) {
  const SidePane sidebar{210, 240};
  const SidePane inspector{260, 300};
  struct Case {
    int room;
    bool inspectorShown;
    PaneWidths widths;
  };
  for (const Case& c : {
           Case{1478, true, {240, 938, 300}},   // room for all: the page takes the rest
           Case{1260, true, {240, 720, 300}},   // just enough
           Case{1190, true, {210, 720, 260}},   // 70 short: both give all they can
           Case{1225, true, {225, 720, 280}},   // 35 short: in proportion to what they can give
           Case{869, true, {210, 399, 260}},    // still short: the page shrinks
           Case{869, false, {210, 659, 0}},     // the inspector hidden
           Case{300, true, {210, 0, 260}},      // narrower than the panes' minimums
       }) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(paneWidths(c.room, sidebar, c.inspectorShown ? std::optional(inspector) : std::nullopt), c.widths);
  }
}

// The labels of a page that are cut mid-word: one-line texts wider than their label (an
// elided text ends in "…" and fits; wrapped texts take more lines instead).
QStringList cutLabels(QWidget* page) {
  QStringList cut;
  for (QLabel* label : page->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(page) || label->wordWrap() || label->text().isEmpty()) continue;
    if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width()) cut << label->text();
  }
  return cut;
}

// A 1.5× desktop font on a 1366 x 768 screen (the window as it first opens there), and
// the same screen scaled 1.5× (QT_FONT_DPI=144: a window of 871 points).
TEST_F(PageLayoutTest, ALargeFontOnASmallScreenCutsNoPage) {
  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);  // however the test ends
  struct Case {
    double fontScale;
    int width;
  };
  // A route selected, so the Routing inspector shows its form.
  Route route;
  route.id = QUuid::createUuid();
  route.input = {1001, "Keyboard"};
  route.output = {2001, "Synth"};
  model().setRoutes({route});
  model().saveCurrentPreset();
  model().setSelectedRouteID(route.id);
  for (const Case& c : {Case{1.5, 1326}, Case{1.0, 871}, Case{1.5, 871}}) {
    SCOPED_TRACE(::testing::Message() << "font x" << c.fontScale << ", window " << c.width);
    QFont font = desktop;
    font.setPointSizeF(desktop.pointSizeF() * c.fontScale);
    QApplication::setFont(font);
    resizeWindow(c.width);
    // The side panes have given way as far as they go before the page is squeezed.
    const QList<int> sizes = window().splitter()->sizes();
    if (sizes[1] < comfortablePageWidth) {
      EXPECT_EQ(sizes[0], MainWindow::sidebarMinimum);
      EXPECT_EQ(sizes[2], MainWindow::inspectorMinimum);
    }
    for (AppMode mode : allAppModes) {
      SCOPED_TRACE(std::string(rawValue(mode)));
      model().setMode(mode);
      processEventsFor(20);
      QWidget* page = window().currentModeDetail();
      for (QWidget* pane : {page, window().sidebarPane(), window().inspectorPane()})
        EXPECT_TRUE(cutLabels(pane).isEmpty()) << cutLabels(pane).join(" | ").toStdString();
      // Whatever a page or a side pane can't show it scrolls to; at the desktop's own
      // font, the side panes need no sideways scrolling even at their minimum widths.
      QList<QScrollArea*> areas = page->findChildren<QScrollArea*>();
      for (QWidget* pane : {window().sidebarPane(), window().inspectorPane()}) {
        const QList<QScrollArea*> paneAreas = pane->findChildren<QScrollArea*>();
        for (QScrollArea* area : paneAreas) {
          if (c.fontScale == 1.0 && area->isVisibleTo(pane)) {
            EXPECT_FALSE(area->horizontalScrollBar()->isVisibleTo(area)) << area->metaObject()->className();
          }
        }
        areas += paneAreas;
      }
      for (QScrollArea* area : areas) {
        QWidget* content = area->widget();
        if (!content || !area->isVisibleTo(area->window())) continue;
        // The Monitor's filter chips scroll with the arrow buttons beside them.
        if (qobject_cast<monitor::ChipScroller*>(area)) continue;
        const int hidden = content->width() - area->viewport()->width();
        if (hidden > 0) {
          EXPECT_TRUE(area->horizontalScrollBar()->isVisibleTo(area)) << area->objectName().toStdString();
          EXPECT_GE(area->horizontalScrollBar()->maximum(), hidden) << area->objectName().toStdString();
        }
        EXPECT_GE(content->width(), content->minimumSizeHint().width()) << area->objectName().toStdString();
      }
    }
    // The status bar gives the preset its room before the fixed texts.
    model().setMode(AppMode::routing);
    QCoreApplication::processEvents();
    StatusBar* bar = window().statusBarView();
    const StatusItems& items = bar->items();
    ASSERT_EQ(items.size(), 4u);
    QFontMetrics metrics(bar->font());
    std::vector<int> natural;
    for (const StatusItem& item : items) natural.push_back(metrics.horizontalAdvance(item.text));
    const std::vector<int> widths = statusItemWidths(items, natural, bar->width() - 28, 16, 48);
    EXPECT_EQ(widths[3], natural[3]) << "the preset item is cut in a bar " << bar->width() << " wide";
  }
}

}  // namespace
}  // namespace korvane::testing
