// How the pages lay themselves out in the real main window as it is resized, and with
// a large desktop font on a small screen: the Send control boxes follow the width the
// window has now, the side panes give way before the page, and a page that can't
// shrink further scrolls sideways instead of being cut.
#include "tests/app/AppFixture.h"

#include "app/PaneWidths.h"
#include "app/StatusBar.h"
#include "app/WindowFunctions.h"
#include "monitor/FilterBar.h"
#include "send/ControlBox.h"
#include "send/PianoKeyboard.h"
#include "send/SendRules.h"
#include "send/SendView.h"
#include "monitor/LogCellRules.h"
#include "monitor/LogTableView.h"
#include "monitor/MonitorView.h"
#include "routing/MatrixCell.h"
#include "components/PortLabel.h"
#include "routing/RoutingMatrix.h"
#include "routing/RoutingView.h"
#include "send/SendWidgets.h"
#include "tests/monitor/TrafficDriver.h"
#include "tests/support/ApplicationFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QSlider>
#include <QStackedWidget>
#include <QToolBar>
#include <QTest>
#include <QToolButton>

#include <iostream>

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
    EXPECT_EQ(paneWidths(c.room, 0, sidebar, c.inspectorShown ? std::optional(inspector) : std::nullopt), c.widths);
  }
}

// Where the page's main content needs more than the side panes at their minimums leave
// it, they fold away, the inspector first, unless the user has just asked for it.
TEST(PaneWidths, TheSidePanesFoldAwayBeforeThePageGoesBelowItsMinimum) {
  const SidePane sidebar{210, 240};
  const SidePane inspector{260, 300};
  const PageRoom page{580};
  struct Case {
    int room;
    bool inspectorShown;
    AskedPane asked;
    PaneWidths widths;
  };
  for (const Case& c : {
           Case{1326, true, AskedPane::none, {240, 784, 300}},  // room for all: nothing folds
           Case{1052, true, AskedPane::none, {210, 580, 260}},  // both at their minimums, the page at its own
           Case{1051, true, AskedPane::none, {240, 810, 0}},    // a pixel less: the inspector folds away
           Case{800, true, AskedPane::none, {210, 589, 0}},
           Case{800, false, AskedPane::none, {210, 589, 0}},
           Case{790, false, AskedPane::none, {0, 790, 0}},      // too little even for the sidebar
           Case{900, true, AskedPane::inspector, {0, 639, 260}},      // asked for: the sidebar goes instead
           Case{700, true, AskedPane::inspector, {0, 439, 260}},      // and the page then runs short
       }) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(paneWidths(c.room, 1, sidebar, c.inspectorShown ? std::optional(inspector) : std::nullopt, page,
                         c.asked),
              c.widths);
  }
  // A page that needs more than it comfortably reads at (a large font): the side panes
  // give way for it, in proportion, before anything folds.
  EXPECT_EQ(paneWidths(1380, 1, sidebar, inspector, PageRoom{843}), (PaneWidths{238, 843, 297}));
  EXPECT_EQ(paneWidths(1326, 1, sidebar, inspector, PageRoom{843}), (PaneWidths{215, 843, 266}));
}

// A sidebar the user asks for stays where room is short: the inspector folds away first,
// then the page runs short beside it (and scrolls), and where the page would be cut
// beside it, it shows over the page's leading edge. Not asked for, it folds as before.
TEST(PaneWidths, ASidebarAskedForStaysBesideThePageOrOverIt) {
  const SidePane sidebar{210, 240};
  const SidePane inspector{260, 300};
  const PageRoom page{580, comfortablePageWidth, 450};
  struct Case {
    int room;
    bool sidebarShown;
    bool inspectorShown;
    AskedPane asked;
    PaneWidths widths;
  };
  for (const Case& c : {
           Case{1326, true, true, AskedPane::sidebar, {240, 784, 300}},      // room for all
           Case{900, true, true, AskedPane::sidebar, {210, 689, 0}},         // the inspector folds first
           Case{700, true, true, AskedPane::sidebar, {210, 489, 0}},         // the page runs short beside it
           Case{700, true, true, AskedPane::none, {0, 700, 0}},              // not asked for: it folds
           Case{640, true, true, AskedPane::sidebar, {240, 640, 0, true}},   // beside it the page would be cut
           Case{640, true, false, AskedPane::none, {0, 640, 0}},
           Case{1326, false, true, AskedPane::none, {0, 1025, 300}},         // hidden: none
           Case{640, false, true, AskedPane::sidebar, {0, 640, 0}},
       }) {
    SCOPED_TRACE(::testing::Message() << c.room << ", sidebar " << c.sidebarShown << ", inspector " << c.inspectorShown);
    EXPECT_EQ(paneWidths(c.room, 1, c.sidebarShown ? std::optional(sidebar) : std::nullopt,
                         c.inspectorShown ? std::optional(inspector) : std::nullopt, page, c.asked),
              c.widths);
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
    // The side panes have given way, to their minimums or folded away, before the page
    // went below what its main content needs.
    const QList<int> sizes = window().splitter()->sizes();
    EXPECT_GE(sizes[1], window().detailPane()->minimumSizeHint().width());
    if (sizes[1] < comfortablePageWidth) {
      EXPECT_TRUE(sizes[0] == 0 || sizes[0] == MainWindow::sidebarMinimum) << sizes[0];
      EXPECT_TRUE(sizes[2] == 0 || sizes[2] == MainWindow::inspectorMinimum) << sizes[2];
    }
    for (AppMode mode : allAppModes) {
      SCOPED_TRACE(std::string(rawValue(mode)));
      model().setMode(mode);
      processEventsFor(20);
      QWidget* page = window().currentModeDetail();
      for (QWidget* pane : {page, window().sidebarPane(), window().inspectorPane()}) {
        if (pane->isVisible()) {
          EXPECT_TRUE(cutLabels(pane).isEmpty()) << cutLabels(pane).join(" | ").toStdString();
        }
      }
      // Whatever a page or a side pane can't show it scrolls to; at the desktop's own
      // font, the side panes need no sideways scrolling even at their minimum widths.
      QList<QScrollArea*> areas = page->findChildren<QScrollArea*>();
      for (QWidget* pane : {window().sidebarPane(), window().inspectorPane()}) {
        if (!pane->isVisible()) continue;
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

// Whether a widget shows whole: on screen and cut by none of its ancestors (a scroll
// area's viewport, a pane, the window). `across` alone: cut by none at its sides (a page
// that scrolls up and down shows the rest of itself that way).
bool showsWhole(const QWidget* widget, bool across = false) {
  if (!widget->isVisible()) return false;
  for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    const QRect shown(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
    const bool inside = across ? shown.left() >= 0 && shown.right() < ancestor->width() : ancestor->rect().contains(shown);
    if (!inside) return false;
    if (ancestor->isWindow()) break;
  }
  return true;
}

std::string describe(const QWidget* widget) {
  const QRect shown(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return widget->metaObject()->className() + std::string(" at ") + std::to_string(shown.x()) + "," +
         std::to_string(shown.y()) + " " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) +
         " in a window " + std::to_string(widget->window()->width()) + "x" + std::to_string(widget->window()->height());
}

// Routes, one with three transforms, and a few logged messages, a SysEx among them.
struct StudioLayoutTest : PageLayoutTest {
  void SetUp() override {
    PageLayoutTest::SetUp();
    Route transformed;
    transformed.id = QUuid::createUuid();
    transformed.input = {1001, "Keyboard"};
    transformed.output = {2001, "Synth"};
    transformed.channelOut = 2;
    transformed.transpose = -12;
    transformed.velocityScale = 80;
    Route plain = transformed;
    plain.id = QUuid::createUuid();
    plain.output = {3001, "A synth that isn't plugged in"};
    model().setRoutes({transformed, plain});
    model().setSelectedRouteID(transformed.id);
    monitor::testing::TrafficDriver traffic(model(), sim);
    traffic.deliver(keyboard, {{monitor::testing::TrafficDriver::voice(0x90, 60, 100)}, {0x30047E7Fu, 0x06010000u}});
    traffic.tick();
    ASSERT_EQ(model().log().size(), 2u);
  }

  // The toolbar's controls, none of them behind its overflow button.
  void expectToolbarWhole() {
    auto* toolbar = window().findChild<QToolBar*>(QStringLiteral("mainToolbar"));
    ASSERT_NE(toolbar, nullptr);
    for (QAction* item : toolbar->actions()) {
      QWidget* control = toolbar->widgetForAction(item);
      if (!item->isVisible() || !control || control->sizeHint().width() <= 1) continue;  // other modes', spacers
      EXPECT_TRUE(showsWhole(control)) << describe(control);
    }
  }

  void expectEveryLogColumnInView() {
    auto& view = *static_cast<monitor::MonitorView*>(window().currentModeDetail());
    monitor::LogTableView* table = view.table();
    ASSERT_TRUE(showsWhole(table->viewport())) << describe(table->viewport());
    for (int column = 0; column < monitor::logColumnCount; ++column) {
      const int left = table->horizontalHeader()->sectionViewportPosition(column);
      EXPECT_GE(left, 0) << column;
      EXPECT_LE(left + table->columnWidth(column), table->viewport()->width())
          << monitor::columnTitle(static_cast<monitor::LogColumn>(column)).toStdString() << " ends at "
          << left + table->columnWidth(column) << " in a viewport " << table->viewport()->width() << " wide";
    }
  }

  // Each mode's main content in the window as it is now: the log's every column, the Send
  // controls, a whole matrix cell with its scroll bars, the routes' switches.
  void expectMainContentWhole() {
    for (AppMode mode : allAppModes) {
      SCOPED_TRACE(std::string(rawValue(mode)));
      model().setMode(mode);
      // The page's needs reach the window over a few turns of the event loop (more on a
      // loaded machine).
      spinUntil([&] { return window().splitter()->sizes()[1] >= window().detailPane()->minimumSizeHint().width(); }, 2000);
      processEventsFor(30);
      EXPECT_GE(window().splitter()->sizes()[1], window().detailPane()->minimumSizeHint().width());
      expectToolbarWhole();
      if (mode == AppMode::monitor) {
        expectEveryLogColumnInView();
      } else if (mode == AppMode::send) {
        auto& view = *static_cast<send::SendView*>(window().currentModeDetail());
        const std::vector<const QWidget*> controls{view.channelStepper(), view.octaveUpButton(), view.velocitySlider(),
                                                   view.noteLengthPicker(), view.latchPicker()};
        for (const QWidget* control : controls) EXPECT_TRUE(showsWhole(control, true)) << describe(control);
        for (const send::ControlBox* box : view.controlBoxes()) EXPECT_TRUE(showsWhole(box, true)) << describe(box);
        // The first row of them in view, whatever the height.
        EXPECT_TRUE(showsWhole(view.controlBoxes().front())) << describe(view.controlBoxes().front());
      } else {
        auto& view = *static_cast<routing::RoutingView*>(window().currentModeDetail());
        const QWidget* cell = view.matrix()->cell(0, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(showsWhole(cell)) << describe(cell);
        auto* matrixArea = view.matrix()->findChild<QScrollArea*>();
        for (const QScrollBar* bar : {matrixArea->horizontalScrollBar(), matrixArea->verticalScrollBar()}) {
          if (bar->isVisible()) {
            EXPECT_TRUE(showsWhole(bar)) << "the matrix's scroll bar: " << describe(bar);
          }
        }
        if (window().sidebarPane()->isVisible()) {
          const QWidget* routes = static_cast<QStackedWidget*>(window().sidebarPane())->currentWidget();
          for (const QCheckBox* box : routes->findChildren<QCheckBox*>())
            EXPECT_TRUE(showsWhole(box)) << "a route's switch: " << describe(box);
        }
      }
    }
  }
};

// The window as it opens on a 1366 x 768 screen, both side panes shown: the log's columns,
// Raw the last of them, all lie in view.
TEST_F(StudioLayoutTest, AtTheOpeningSizeTheLogShowsEveryColumn) {
  window().resize(1326, 728);
  ASSERT_TRUE(spinUntil([&] { return window().size() == QSize(1326, 728) && window().inspectorPane()->isVisible(); }));
  model().setMode(AppMode::monitor);
  processEventsFor(30);
  EXPECT_TRUE(window().sidebarPane()->isVisible());
  expectEveryLogColumnInView();
}

// At 800 x 500 and at the window's minimum size, each mode shows its main content whole:
// the side panes give way first, folding away where they must.
TEST_F(StudioLayoutTest, ASmallWindowShowsEachModesMainContentWhole) {
  // The sidebar at its ideal width first, so the route rows have been laid out wider.
  window().resize(1326, 728);
  processEventsFor(30);
  model().setMode(AppMode::routing);
  processEventsFor(30);
  window().resize(800, 500);
  ASSERT_TRUE(spinUntil([&] { return window().size() == QSize(800, 500); }));
  expectMainContentWhole();
  // The Sent pane gave its room to the Send controls.
  model().setMode(AppMode::send);
  processEventsFor(20);
  EXPECT_FALSE(window().inspectorPane()->isVisible());
  EXPECT_GE(window().splitter()->sizes()[1], window().detailPane()->minimumSizeHint().width());

  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);
  for (const double fontScale : {1.0, 1.5}) {
    SCOPED_TRACE(::testing::Message() << "font x" << fontScale);
    QFont font = desktop;
    font.setPointSizeF(desktop.pointSizeF() * fontScale);
    QApplication::setFont(font);
    processEventsFor(30);
    window().resize(1, 1);
    ASSERT_TRUE(spinUntil([&] { return window().size() == window().minimumSize(); }));
    std::cout << "minimum window size at a font x" << fontScale << ": " << window().width() << " x "
              << window().height() << std::endl;
    expectMainContentWhole();
  }
}

// From the window's minimum width up, the Send controls are never cut at their sides:
// the boxes take no more columns than their content fits in.
TEST_F(StudioLayoutTest, TheSendControlsStayWholeAtEveryWidth) {
  send::SendView& view = showPage<send::SendView>(AppMode::send);
  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);
  for (const double fontScale : {1.0, 1.5}) {
    QFont font = desktop;
    font.setPointSizeF(desktop.pointSizeF() * fontScale);
    QApplication::setFont(font);
    processEventsFor(30);
    for (int width = window().minimumWidth(); width <= 1400; width += 29) {
      SCOPED_TRACE(::testing::Message() << "font x" << fontScale << ", window " << width);
      window().resize(width, 700);
      ASSERT_TRUE(spinUntil([&] { return window().width() == width; }));
      processEventsFor(10);
      for (const send::ControlBox* box : view.controlBoxes()) EXPECT_TRUE(showsWhole(box, true)) << describe(box);
      EXPECT_TRUE(showsWhole(view.latchPicker(), true)) << describe(view.latchPicker());
    }
  }
}

// The window as it opens on a 1366 x 768 screen at 144 dpi (911 x 512 points: a window of
// 871 x 472) is short: Send folds the side panes away so that its boxes stand in one row
// and the keyboard shows whole; where the window is tall enough the panes stay. At 800 x
// 500 and at 1.5 times the font the keyboard's hint shows every word, wrapped if need be.
TEST_F(StudioLayoutTest, ShortWindowsShowTheWholeSendKeyboard) {
  ASSERT_EQ(mainWindowPlacement(QRect(0, 0, 911, 512)), QSize(871, 472));
  send::SendView& view = sendView();
  struct Case {
    QSize size;
    bool panesStay;
  };
  for (const Case& c : {Case{{871, 472}, false}, Case{{1326, 728}, true}}) {
    SCOPED_TRACE(::testing::Message() << c.size.width() << " x " << c.size.height());
    window().resize(c.size);
    ASSERT_TRUE(spinUntil([&] { return window().size() == c.size; }));
    spinUntil([&] { return showsWhole(view.keyboard()); }, 1000);
    EXPECT_TRUE(showsWhole(view.keyboard())) << describe(view.keyboard());
    for (const send::ControlBox* box : view.controlBoxes()) EXPECT_TRUE(showsWhole(box)) << describe(box);
    if (c.panesStay) {
      EXPECT_TRUE(window().sidebarPane()->isVisible());
      EXPECT_TRUE(window().inspectorPane()->isVisible());
    }
  }

  auto* hint = view.findChild<QLabel*>(QStringLiteral("keyboardHint"));
  ASSERT_NE(hint, nullptr);
  const QString words = QStringLiteral("Play with A–K and W–U · Z and X change octave");
  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);
  for (const double fontScale : {1.0, 1.5}) {
    SCOPED_TRACE(::testing::Message() << "800 x 500, font x" << fontScale);
    QFont font = desktop;
    font.setPointSizeF(desktop.pointSizeF() * fontScale);
    QApplication::setFont(font);
    window().resize(800, 500);
    ASSERT_TRUE(spinUntil([&] { return window().size() == QSize(800, 500); }));
    processEventsFor(30);
    EXPECT_EQ(hint->text().toStdString(), words.toStdString());
    const QRect needed = hint->fontMetrics().boundingRect(QRect(0, 0, hint->contentsRect().width(), 10000),
                                                          Qt::TextWordWrap, hint->text());
    EXPECT_LE(needed.width(), hint->contentsRect().width());
    EXPECT_LE(needed.height(), hint->contentsRect().height()) << "the hint's last line is cut";
    EXPECT_TRUE(showsWhole(hint, true)) << describe(hint);
  }
}

// A window where the sidebar folds away for lack of room: a mode, the font's scale and
// the window's size.
struct FoldedSidebar {
  AppMode mode;
  double fontScale;
  QSize size;
};

void PrintTo(const FoldedSidebar& c, std::ostream* out) {
  *out << rawValue(c.mode) << ", font x" << c.fontScale << ", " << c.size.width() << " x " << c.size.height();
}

struct FoldedSidebarTest : StudioLayoutTest, ::testing::WithParamInterface<FoldedSidebar> {
  // Clicks the sidebar's control (the second destination, the first input's switch) and
  // says whether the model followed.
  bool useSidebar(QWidget* sidebar) {
    if (GetParam().mode == AppMode::send) {
      auto* destinations = sidebar->findChild<QListWidget*>();
      if (!destinations || destinations->count() < 2) return false;
      const QRect row = destinations->visualItemRect(destinations->item(1));
      if (!destinations->viewport()->rect().contains(row)) return false;
      QTest::mouseClick(destinations->viewport(), Qt::LeftButton, {}, row.center());
      return model().sendDestinationID() == 2002;
    }
    auto* box = sidebar->findChild<QCheckBox*>();
    if (!box || !showsWhole(box)) return false;
    const UniqueIDSet before = model().monitorDisabledInputs();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    return model().monitorDisabledInputs() != before;
  }
};

// Where a short or narrow window folds the sidebar away, its shortcut (sent to the control
// that has the focus) opens it, beside the page where the page can be narrower and scroll,
// else over the page, and what it offers works. It stays while the window is made
// narrower still, and the window made larger again brings back the inspector that folded
// for lack of room, the sidebar beside the page.
TEST_P(FoldedSidebarTest, TheShortcutOpensItAndWhatItOffersWorks) {
  const FoldedSidebar& c = GetParam();
  sim.addDeviceDestination("Drum Machine", "com.example.usbmidi", 2002);
  model().refreshPorts();
  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);
  QFont font = desktop;
  font.setPointSizeF(desktop.pointSizeF() * c.fontScale);
  QApplication::setFont(font);
  model().setMode(c.mode);
  window().resize(c.size);
  ASSERT_TRUE(spinUntil([&] { return window().size() == c.size; }));
  processEventsFor(30);
  ASSERT_FALSE(window().sidebarPane()->isVisible()) << "the sidebar didn't fold: nothing to open";

  QApplication::setActiveWindow(&window());
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &window();
  QTest::keyClick(focused, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  processEventsFor(30);
  QWidget* sidebar = window().sidebarPane();
  ASSERT_TRUE(sidebar->isVisible()) << "the shortcut didn't open the sidebar";
  EXPECT_TRUE(showsWhole(sidebar)) << describe(sidebar);
  EXPECT_GE(sidebar->width(), MainWindow::sidebarMinimum);
  // The page, beside it or under it, no narrower than what it can't scroll to.
  EXPECT_GE(window().splitter()->sizes()[1], window().detailPane()->minimumSizeHint().width());
  EXPECT_TRUE(useSidebar(static_cast<QStackedWidget*>(sidebar)->currentWidget())) << "the sidebar's control didn't work";

  window().resize(window().minimumWidth(), c.size.height());
  ASSERT_TRUE(spinUntil([&] { return window().width() == window().minimumWidth(); }));
  processEventsFor(30);
  EXPECT_TRUE(showsWhole(sidebar)) << "at the window's minimum width: " << describe(sidebar);
  EXPECT_GE(window().splitter()->sizes()[1], window().detailPane()->minimumSizeHint().width());

  window().resize(1326, 728);
  ASSERT_TRUE(spinUntil([&] { return window().size() == QSize(1326, 728); }));
  EXPECT_TRUE(spinUntil([&] { return window().inspectorPane()->isVisible(); }, 1000))
      << "the inspector stays folded in a large window";
  EXPECT_TRUE(sidebar->isVisible());
  EXPECT_GE(window().splitter()->sizes()[0], MainWindow::sidebarMinimum) << "the sidebar isn't beside the page";
}

// At 144 dpi on a 1366 x 768 screen (a window of 871 x 472 points, the font half as large
// again) Send's destinations and Monitor's input switches; at 800 x 500 Monitor's (the
// offscreen screen is 800 wide: the window can't grow for them).
INSTANTIATE_TEST_SUITE_P(ShortAndNarrowWindows, FoldedSidebarTest,
                         ::testing::Values(FoldedSidebar{AppMode::send, 1.5, {871, 472}},
                                           FoldedSidebar{AppMode::monitor, 1.5, {871, 472}},
                                           FoldedSidebar{AppMode::monitor, 1.0, {800, 500}}));

// Started with a desktop font half as large again, the Send page shows every line of
// its keyboard hint at the window's opening size: the row above the keyboard is as tall
// as the hint's lines at the width the hint gets.
struct LargeFontAtStart : AppFixture {};
TEST_F(LargeFontAtStart, TheKeyboardHintShowsEveryLine) {
  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);
  QFont font = desktop;
  font.setPointSizeF(desktop.pointSizeF() * 1.5);
  QApplication::setFont(font);
  start();
  app->launch();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  for (const QSize size : {QSize(1326, 728), QSize(1000, 728)}) {
    SCOPED_TRACE(size.width());
    window().resize(size);
    ASSERT_TRUE(spinUntil([&] { return window().size() == size; }));
    model().setMode(AppMode::send);
    processEventsFor(30);
    auto* hint = window().findChild<QLabel*>(QStringLiteral("keyboardHint"));
    ASSERT_NE(hint, nullptr);
    const QRect needed = hint->fontMetrics().boundingRect(QRect(0, 0, hint->contentsRect().width(), 10000),
                                                          Qt::TextWordWrap, hint->text());
    EXPECT_LE(needed.height(), hint->contentsRect().height()) << "the hint's last line is cut";
  }
}

// Scrolled, the matrix keeps its port names in view, as a spreadsheet freezes its
// headers: at 1366 x 768 with five outputs and at 800 x 500, scrolled to its far corner
// and Tabbed along its first row, each cell in view has its input's name beside it and
// its output's name above it, and the focused cell shows whole, under no header.
TEST_F(StudioLayoutTest, TheMatrixKeepsItsPortNamesInViewWhileItsCellsScroll) {
  for (const char* name : {"Drum Machine", "Effects Unit", "Sampler"})
    sim.addDeviceDestination(name, "com.example.usbmidi");
  sim.addDeviceSource("Drum Pad", "com.example.usbmidi");
  sim.addDeviceSource("Wind Controller", "com.example.usbmidi");
  model().refreshPorts();
  model().setMode(AppMode::routing);
  auto& view = *static_cast<routing::RoutingView*>(window().currentModeDetail());
  routing::RoutingMatrix& matrix = *view.matrix();
  ASSERT_GE(matrix.columnCount(), 5u);
  auto* cells = matrix.findChild<QScrollArea*>();
  ASSERT_NE(cells, nullptr);
  const auto expectNamesOf = [&](std::size_t row, std::size_t column) {
    EXPECT_TRUE(showsWhole(matrix.inputLabel(row))) << "input " << row << ": " << describe(matrix.inputLabel(row));
    EXPECT_TRUE(showsWhole(matrix.outputHeader(column))) << "output " << column << ": " << describe(matrix.outputHeader(column));
  };
  for (const QSize size : {QSize(1326, 728), QSize(800, 500)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height());
    window().resize(size);
    ASSERT_TRUE(spinUntil([&] { return window().size() == size; }));
    processEventsFor(30);
    const std::size_t lastRow = matrix.rowCount() - 1, lastColumn = matrix.columnCount() - 1;
    // Scrolled to the far corner.
    cells->horizontalScrollBar()->setValue(cells->horizontalScrollBar()->maximum());
    cells->verticalScrollBar()->setValue(cells->verticalScrollBar()->maximum());
    processEventsFor(10);
    ASSERT_GT(cells->horizontalScrollBar()->value(), 0) << "the matrix doesn't scroll sideways";
    EXPECT_TRUE(showsWhole(matrix.cell(lastRow, lastColumn))) << describe(matrix.cell(lastRow, lastColumn));
    expectNamesOf(lastRow, lastColumn);
    // Back at the start, then Tab along the first row to its last cell.
    cells->horizontalScrollBar()->setValue(0);
    cells->verticalScrollBar()->setValue(0);
    QApplication::setActiveWindow(&window());
    matrix.cell(0, 0)->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 40 && !matrix.cell(0, lastColumn)->hasFocus(); ++step)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(matrix.cell(0, lastColumn)->hasFocus());
    processEventsFor(10);
    EXPECT_TRUE(showsWhole(matrix.cell(0, lastColumn))) << describe(matrix.cell(0, lastColumn));
    expectNamesOf(0, lastColumn);
    // Focused from the far corner, the first cell comes out from under both headers.
    cells->horizontalScrollBar()->setValue(cells->horizontalScrollBar()->maximum());
    cells->verticalScrollBar()->setValue(cells->verticalScrollBar()->maximum());
    matrix.cell(0, 0)->setFocus(Qt::OtherFocusReason);
    processEventsFor(10);
    EXPECT_TRUE(showsWhole(matrix.cell(0, 0))) << describe(matrix.cell(0, 0));
    expectNamesOf(0, 0);
  }
}

// A 1.5x desktop font: the matrix is wider and taller than the page, and scrolls within
// it, its scroll bars in the window; on a screen scaled 1.5x too, where the window is
// 871 x 472 points.
TEST_F(StudioLayoutTest, ALargeFontKeepsTheMatrixScrollBarsInTheWindow) {
  // Five inputs, eight outputs.
  for (const char* name : {"Sampler with a long name", "Drum Machine", "Effects Unit"})
    sim.addDeviceDestination(name, "com.example.usbmidi");
  sim.addDeviceSource("Drum Pad", "com.example.usbmidi");
  sim.addLoopbackBus("Loopback Bus A");
  sim.addLoopbackBus("Loopback Bus B");
  model().refreshPorts();
  const QFont desktop = QApplication::font();
  const ApplicationFont restore(desktop);
  QFont font = desktop;
  font.setPointSizeF(desktop.pointSizeF() * 1.5);
  QApplication::setFont(font);
  model().setMode(AppMode::routing);
  for (const QSize size : {QSize(1326, 728), QSize(871, 472)}) {
    SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height());
    window().resize(size);
    ASSERT_TRUE(spinUntil([&] { return window().size() == size; }));
    processEventsFor(30);
    auto& view = *static_cast<routing::RoutingView*>(window().currentModeDetail());
    auto* matrixArea = view.matrix()->findChild<QScrollArea*>();
    ASSERT_NE(matrixArea, nullptr);
    const QScrollBar* sideways = matrixArea->horizontalScrollBar();
    ASSERT_TRUE(sideways->isVisible());
    EXPECT_TRUE(showsWhole(sideways)) << describe(sideways);
    if (matrixArea->verticalScrollBar()->isVisible()) {
      EXPECT_TRUE(showsWhole(matrixArea->verticalScrollBar())) << describe(matrixArea->verticalScrollBar());
    }
    EXPECT_TRUE(showsWhole(view.matrix()->cell(0, 0))) << describe(view.matrix()->cell(0, 0));
  }
}

}  // namespace
}  // namespace korvane::testing
