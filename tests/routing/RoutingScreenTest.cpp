// The Routing screen's matrix, route list, inspector and flow strip on a model over
// the simulated MIDI service: clicks reach the model's routing operations, refused
// changes never show as taken, and every pane follows the model.

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "RoutingStudio.h"
#include "app/AppCommands.h"
#include "components/ActivityLight.h"
#include "components/EmptyState.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "components/PortLabel.h"
#include "routing/FlowStrip.h"
#include "routing/MatrixCell.h"
#include "routing/RouteInspector.h"
#include "routing/RouteRow.h"
#include "routing/RoutingMatrix.h"
#include "routing/RoutingSidebar.h"
#include "routing/RoutingView.h"
#include "routing/RoutingViewRules.h"
#include "tests/support/LookupCounter.h"

using namespace korvane;
using namespace korvane::routing;
using korvane::routing::testing::RoutingStudio;
using korvane::testing::LookupCounter;

namespace {

struct Screen : RoutingStudio {
  RoutingView view{*model, *facts};
  RoutingSidebar sidebar{*model, *facts};
  RouteInspector inspector{*model, *facts};

  Screen() {
    view.resize(1200, 900);
    view.show();
    sidebar.resize(260, 600);
    sidebar.show();
    inspector.resize(320, 900);
    inspector.show();
  }

  MatrixCell* cell(const std::string& in, const std::string& out) const {
    return view.matrix()->cell(rowOf(in), columnOf(out));
  }
  void click(MatrixCell* target) { QTest::mouseClick(target, Qt::LeftButton, {}, target->box().center().toPoint()); }
};

TEST(RoutingScreen, ClickingACellConnectsTurnsOffAndOnAndEveryPaneFollows) {
  Screen screen;
  EXPECT_TRUE(screen.sidebar.showsEmptyState());
  // Nothing to save yet: the disabled Save says so rather than offering to save.
  EXPECT_FALSE(screen.view.saveButton()->isEnabled());
  EXPECT_EQ(screen.view.saveButton()->toolTip(), "Nothing to save: the routes are as \u201CDefault\u201D has them");
  EXPECT_FALSE(screen.inspector.showsForm());
  EXPECT_FALSE(screen.view.flowStrip()->isVisibleTo(&screen.view));
  EXPECT_EQ(screen.view.helpLine()->text(), helpLineText(false));
  EXPECT_EQ(screen.view.subtitle(), "Preset \u201CDefault\u201D");

  MatrixCell* cell = screen.cell("Keys", "Synth");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->accessibleDescription(), "Not connected");
  screen.click(cell);
  ASSERT_EQ(screen.model->routes().size(), 1u);
  const Route route = screen.model->routes().front();
  EXPECT_TRUE(route.isEnabled);
  EXPECT_EQ(screen.model->selectedRouteID(), route.id);
  EXPECT_EQ(cell->accessibleDescription(), "Connected");
  EXPECT_TRUE(cell->values().selected);
  EXPECT_EQ(cell->summary(), "All ch");
  EXPECT_FALSE(screen.sidebar.showsEmptyState());
  ASSERT_EQ(screen.sidebar.rows().size(), 1u);
  EXPECT_EQ(screen.sidebar.rows()[0]->title(), "Keys \u2192 Synth");
  EXPECT_TRUE(screen.inspector.showsForm());
  EXPECT_TRUE(screen.view.flowStrip()->isVisibleTo(&screen.view));
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Active");
  EXPECT_EQ(screen.view.helpLine()->text(), helpLineText(true));
  EXPECT_EQ(screen.view.subtitle(), "Preset \u201CDefault\u201D \u2014 Edited");
  EXPECT_TRUE(screen.view.saveButton()->isEnabled());
  EXPECT_EQ(screen.view.saveButton()->toolTip(), "Save changes to \u201CDefault\u201D (Ctrl+S)");

  screen.click(cell);  // off, settings kept
  EXPECT_FALSE(screen.model->routes().front().isEnabled);
  EXPECT_EQ(cell->accessibleDescription(), "Connected, disabled");
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Disabled");
  EXPECT_FALSE(screen.sidebar.rows()[0]->enabledBox()->isChecked());
  screen.click(cell);
  EXPECT_TRUE(screen.model->routes().front().isEnabled);

  // The cell's context menu: edit and delete.
  screen.model->setShowInspector(false);
  screen.model->setSelectedRouteID(std::nullopt);
  screen.view.matrix()->runCellAction(screen.rowOf("Keys"), screen.columnOf("Synth"), CellAction::editSettings);
  EXPECT_EQ(screen.model->selectedRouteID(), route.id);
  EXPECT_TRUE(screen.model->showInspector());
  screen.view.matrix()->runCellAction(screen.rowOf("Keys"), screen.columnOf("Synth"), CellAction::deleteRoute);
  EXPECT_TRUE(screen.model->routes().empty());
  EXPECT_TRUE(screen.sidebar.showsEmptyState());
  EXPECT_FALSE(screen.inspector.showsForm());
  EXPECT_FALSE(screen.view.flowStrip()->isVisibleTo(&screen.view));
  // Selection, edits and deletions reused the grid built at the start.
  EXPECT_EQ(screen.view.matrix()->buildCount(), 1);
}

// The rows of a cell's lower half (below its symbol) where its caption leaves ink: how
// tall the caption's letters are drawn.
int captionInkHeight(MatrixCell& cell) {
  const QImage image = cell.grab().toImage();
  const QRect box = cell.box().toRect();
  int first = -1, last = -1;
  for (int y = box.center().y() + 2; y < box.bottom() - 2; ++y) {
    const QColor ground = image.pixelColor(box.left() + 3, y);
    for (int x = box.left() + 6; x < box.right() - 6; ++x) {
      if (std::abs(qGray(image.pixel(x, y)) - qGray(ground.rgb())) > 40) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// A route with three transforms has a summary too long for its cell: it is shortened, its
// letters as tall as a short summary's, never shrunk below the smallest text style.
TEST(RoutingScreen, ALongSummaryIsDrawnAtTheCaptionSize) {
  QWidget host;
  auto* plain = new MatrixCell(0, 0, &host);
  auto* transformed = new MatrixCell(0, 1, &host);
  transformed->move(200, 0);
  const CellValues enabled = cellValues(true, true, false, false, false, true, true);
  plain->setValues(enabled);
  transformed->setValues(enabled);
  plain->setTexts("Keys", "Synth", "All ch", {});
  transformed->setTexts("Keys", "Synth", "All ch \u00B7 \u2192 ch 2 \u00B7 -12 st \u00B7 vel 80%", {});
  for (MatrixCell* cell : {plain, transformed}) cell->resize(cell->sizeHint());
  host.resize(400, 100);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const int expected = captionInkHeight(*plain);
  ASSERT_GE(expected, QFontMetrics(theme::font(theme::TextStyle::caption2)).capHeight());
  EXPECT_EQ(captionInkHeight(*transformed), expected);
}

TEST(RoutingScreen, ALoopIsRefusedBeforeTheClickAndTheCellSaysWhy) {
  Screen screen;
  screen.connect("Bus A", "Bus B");
  MatrixCell* back = screen.cell("Bus B", "Bus A");
  EXPECT_EQ(cellGlyph(back->values()), CellGlyph::loopLabel);
  EXPECT_FALSE(back->isEnabled());
  EXPECT_EQ(back->accessibleDescription(), "Unavailable, would create a feedback loop");
  EXPECT_TRUE(back->toolTip().contains("Would loop forever: Bus B \u2192 Bus A \u2192 Bus B"));
  screen.click(back);
  screen.model->toggleRoute(screen.input("Bus B"), screen.output("Bus A"));  // the model refuses too
  EXPECT_EQ(screen.model->routes().size(), 1u);

  MatrixCell* self = screen.cell("Bus A", "Bus A");
  EXPECT_FALSE(self->isEnabled());
  EXPECT_TRUE(self->toolTip().contains("Routing Bus A to itself would echo forever"));
  // Offline ends disable an empty cell too, but never a cell with a route.
  EXPECT_TRUE(screen.cell("Keys", "Synth")->isEnabled());
}

TEST(RoutingScreen, ALoopingRouteStaysClickableAndItsSwitchesNeverShowRefusedState) {
  Screen screen;
  // Both directions arrive enabled from a preset: the later one loops.
  Route ab = screen.connect("Bus A", "Bus B");
  Route ba;
  ba.id = QUuid::createUuid();
  ba.input = screen.input("Bus B").ref;
  ba.output = screen.output("Bus A").ref;
  screen.model->setRoutes({ab, ba});
  screen.model->setSelectedRouteID(ba.id);
  MatrixCell* cell = screen.cell("Bus B", "Bus A");
  EXPECT_EQ(cellGlyph(cell->values()), CellGlyph::loopStack);
  EXPECT_TRUE(cell->isEnabled());
  EXPECT_EQ(cell->accessibleDescription(), "Blocked, would create a feedback loop");
  EXPECT_TRUE(screen.inspector.loopFooter()->isVisibleTo(&screen.inspector));
  EXPECT_TRUE(screen.inspector.loopFooter()->text().startsWith("Would loop forever: Bus B"));
  EXPECT_EQ(screen.sidebar.rows()[1]->caption().text, "Would create a feedback loop");
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Would create a feedback loop");

  // Off is always allowed; on again is refused and both switches show the stored flag.
  screen.inspector.enabledBox()->click();
  EXPECT_FALSE(screen.model->routes()[1].isEnabled);
  EXPECT_TRUE(screen.inspector.loopFooter()->isVisibleTo(&screen.inspector));
  screen.inspector.enabledBox()->click();
  EXPECT_FALSE(screen.model->routes()[1].isEnabled);
  EXPECT_FALSE(screen.inspector.enabledBox()->isChecked());
  screen.sidebar.rows()[1]->enabledBox()->click();
  EXPECT_FALSE(screen.model->routes()[1].isEnabled);
  EXPECT_FALSE(screen.sidebar.rows()[1]->enabledBox()->isChecked());
  // Breaking the loop clears the footer.
  screen.model->setRouteEnabled(ab.id, false);
  EXPECT_FALSE(screen.inspector.loopFooter()->isVisibleTo(&screen.inspector));
}

TEST(RoutingScreen, InspectorEditsReachTheModel) {
  Screen screen;
  screen.connect("Keys", "Synth");
  RouteInspector& form = screen.inspector;
  const auto route = [&] { return screen.model->routes().front(); };

  form.listenOn()->setCurrentIndex(2);
  emit form.listenOn()->activated(2);
  EXPECT_EQ(route().channelIn, 2);
  emit form.sendOn()->activated(5);
  EXPECT_EQ(route().channelOut, 5);
  emit form.listenOn()->activated(0);
  EXPECT_EQ(route().channelIn, std::nullopt);

  form.groupBox(MessageGroup::sysex)->click();
  EXPECT_TRUE(route().types.contains(MessageGroup::sysex));
  form.groupBox(MessageGroup::notes)->click();
  EXPECT_FALSE(route().types.contains(MessageGroup::notes));

  form.transposeUp()->click();
  form.transposeUp()->click();
  EXPECT_EQ(route().transpose, 2);
  EXPECT_EQ(form.transposeLabel()->text(), "+2 st");
  form.velocitySlider()->setValue(112);
  EXPECT_EQ(route().velocityScale, 110);
  EXPECT_EQ(form.velocityLabel()->text(), "110%");
  form.velocitySlider()->setValue(200);
  EXPECT_EQ(route().velocityScale, 200);

  // The matrix, list and flow strip follow the edits.
  EXPECT_EQ(screen.cell("Keys", "Synth")->summary(), "All ch \u00B7 \u2192 ch 5 \u00B7 +2 st \u00B7 vel 200%");
  EXPECT_EQ(screen.sidebar.rows()[0]->caption().text, "All ch \u00B7 \u2192 ch 5 \u00B7 +2 st \u00B7 vel 200%");
  ASSERT_EQ(screen.view.flowStrip()->stages()->stages().size(), 4u);
  EXPECT_EQ(screen.view.flowStrip()->stages()->stages()[2].headline, "3 changes");
  EXPECT_TRUE(screen.model->hasUnsavedChanges());

  form.deleteButton()->click();
  EXPECT_TRUE(screen.model->routes().empty());
  EXPECT_FALSE(form.showsForm());
  EXPECT_EQ(form.emptyState()->title(), "No route selected");
}

TEST(RoutingScreen, StoredValuesBeyondTheControlsShowAsStoredAndAreNeverWrittenBack) {
  Screen screen;
  Route route = screen.connect("Keys", "Synth");
  route.velocityScale = 300;
  route.transpose = 60;
  route.channelIn = 20;
  screen.model->setRoutes({route});
  EXPECT_EQ(screen.inspector.velocityLabel()->text(), "300%");
  EXPECT_EQ(screen.inspector.velocitySlider()->value(), 200);
  EXPECT_EQ(screen.inspector.transposeLabel()->text(), "+60 st");
  EXPECT_FALSE(screen.inspector.transposeUp()->isEnabled());
  EXPECT_EQ(screen.inspector.listenOn()->currentText(), "Channel 20");
  EXPECT_EQ(screen.model->routes().front(), route);  // syncing wrote nothing
  screen.inspector.transposeDown()->click();  // a step moves into the range
  EXPECT_EQ(screen.model->routes().front().transpose, 48);
}

TEST(RoutingScreen, OfflinePortsAndTheWaitingStatus) {
  Screen screen;
  Route route;
  route.id = QUuid::createUuid();
  route.input = {1001, "Keys"};
  route.output = {3001, "BT Keys <b>"};
  screen.model->setRoutes({route});
  screen.model->setSelectedRouteID(route.id);
  const std::size_t column = screen.columnOf("BT Keys <b>");
  OutputHeader* header = screen.view.matrix()->outputHeader(column);
  EXPECT_EQ(header->kind(), "Offline");
  EXPECT_FALSE(header->isOnline());
  MatrixCell* cell = screen.cell("Keys", "BT Keys <b>");
  EXPECT_TRUE(cell->isEnabled());  // a route between offline ports can still be switched
  EXPECT_TRUE(cell->toolTip().contains("BT Keys &lt;b&gt;"));
  EXPECT_FALSE(screen.cell("Drum Pad", "BT Keys <b>")->isEnabled());
  EXPECT_EQ(screen.sidebar.rows()[0]->caption().text, "Waiting for device");
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Waiting for device");
  EXPECT_EQ(screen.view.flowStrip()->stages()->stages()[3].lines, QStringList{"Offline"});
  screen.model->setRouteEnabled(route.id, true);  // an offline end is never refused
}

TEST(RoutingScreen, ARouteReachedByNameShowsLiveInEveryPane) {
  Screen screen;
  // The stored ID is stale; the name still finds the synth, as the engine does.
  Route route;
  route.id = QUuid::createUuid();
  route.input = {1001, "Keys"};
  route.output = {9999, "Synth"};
  screen.model->setRoutes({route});
  screen.model->setSelectedRouteID(route.id);
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Active");
  EXPECT_EQ(screen.view.flowStrip()->stages()->stages()[3].lines, QStringList{"USB"});
  EXPECT_EQ(screen.sidebar.rows()[0]->caption().text, "All ch");
}

TEST(RoutingScreen, ALoopingRouteReachedByNameGivesItsReasonInTheMatrixToo) {
  Screen screen;
  Route forth = screen.connect("Bus A", "Bus B");
  // Stale IDs: the route sits in offline rows of the matrix, yet runs (and loops) by name.
  Route back;
  back.id = QUuid::createUuid();
  back.input = {7001, "Bus B"};
  back.output = {7002, "Bus A"};
  screen.model->setRoutes({forth, back});
  const RoutingFacts& facts = screen.facts->facts();
  std::size_t row = 0, column = 0;
  for (std::size_t i = 0; i < facts.inputs.size(); ++i)
    if (facts.inputs[i].id() == 7001) row = i;
  for (std::size_t i = 0; i < facts.outputs.size(); ++i)
    if (facts.outputs[i].id() == 7002) column = i;
  MatrixCell* cell = screen.view.matrix()->cell(row, column);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cellGlyph(cell->values()), CellGlyph::loopStack);
  EXPECT_TRUE(cell->toolTip().contains("Would loop forever: Bus B \u2192 Bus A \u2192 Bus B"));
  screen.model->setSelectedRouteID(back.id);
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Would create a feedback loop");
  EXPECT_EQ(screen.view.flowStrip()->stages()->stages()[3].lines,
            QStringList{QString::fromStdString(screen.output("Bus A").kindLabel())});
}

TEST(RoutingScreen, ActivityLightsTheRightCellsAndHeadersWithoutRebuilding) {
  Screen screen;
  const Route route = screen.connect("Keys", "Synth");
  screen.model->setActiveRoutes({route.id});
  screen.model->setActiveInputs({1001});
  screen.model->setActiveOutputs({2001});
  EXPECT_TRUE(screen.cell("Keys", "Synth")->values().flowing);
  EXPECT_FALSE(screen.cell("Drum Pad", "Synth")->values().flowing);
  EXPECT_TRUE(screen.view.matrix()->inputLight(screen.rowOf("Keys"))->isActive());
  EXPECT_TRUE(screen.view.matrix()->outputHeader(screen.columnOf("Synth"))->light()->isActive());
  EXPECT_TRUE(screen.sidebar.rows()[0]->dot()->isFlowing());
  screen.model->setActiveRoutes({});
  EXPECT_FALSE(screen.cell("Keys", "Synth")->values().flowing);
  EXPECT_EQ(screen.view.matrix()->buildCount(), 1);
  // A new port changes the columns: the grid is built again.
  screen.services.addDeviceDestination("Drum Machine", "com.example.usbmidi", 2003);
  screen.model->refreshPorts();
  EXPECT_EQ(screen.view.matrix()->buildCount(), 2);
  EXPECT_NO_THROW(screen.columnOf("Drum Machine"));
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
  int painted = 0;
  void watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    painted += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
};

// Each tick the cells and rows of the routes that started or stopped flowing change,
// also after the routes and the ports changed under them.
TEST(RoutingScreen, FlowFollowsTrafficAcrossRouteAndPortChanges) {
  Screen screen;
  const auto shown = [&screen](const std::string& in, const std::string& out) {
    const Route route = screen.route(in, out);
    const auto& rows = screen.sidebar.rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](RouteRow* r) { return r->routeID() == route.id; });
    EXPECT_NE(row, rows.end());
    const bool cell = screen.cell(in, out)->values().flowing;
    EXPECT_EQ(row != rows.end() && (*row)->dot()->isFlowing(), cell) << in << " -> " << out;
    return cell;
  };
  const Route keys = screen.connect("Keys", "Synth");
  screen.model->setActiveRoutes({keys.id});
  EXPECT_TRUE(shown("Keys", "Synth"));
  const Route drums = screen.connect("Drum Pad", "Sampler");  // new rows, the same grid
  EXPECT_TRUE(shown("Keys", "Synth"));
  EXPECT_FALSE(shown("Drum Pad", "Sampler"));
  screen.model->setActiveRoutes({drums.id});
  EXPECT_FALSE(shown("Keys", "Synth"));
  EXPECT_TRUE(shown("Drum Pad", "Sampler"));
  screen.services.addDeviceDestination("Drum Machine", "com.example.usbmidi", 2003);
  screen.model->refreshPorts();  // a new grid
  EXPECT_TRUE(shown("Drum Pad", "Sampler"));
  screen.model->setActiveRoutes({keys.id, drums.id});
  EXPECT_TRUE(shown("Keys", "Synth"));
  screen.model->setActiveRoutes({});
  EXPECT_FALSE(shown("Keys", "Synth"));
  EXPECT_FALSE(shown("Drum Pad", "Sampler"));
}

// Traffic changes only which routes flow, every tick: the texts of the cells and rows
// were made when the routes last changed, and are not made again.
TEST(RoutingScreen, ARouteStartingAndStoppingToFlowLooksUpNoText) {
  Screen screen;
  const Route route = screen.connect("Keys", "Synth");
  screen.connect("Drum Pad", "Sampler");
  const LookupCounter lookups;
  QCoreApplication::processEvents();  // the language change the counter's arrival posts
  lookups.looked.clear();
  for (int tick = 0; tick < 3; ++tick) {
    screen.model->setActiveRoutes({route.id});
    screen.model->setActiveRoutes({});
  }
  EXPECT_EQ(lookups.looked.join(QLatin1Char('\n')).toStdString(), "");
  EXPECT_FALSE(screen.sidebar.rows()[0]->dot()->isFlowing());
  screen.model->setActiveRoutes({route.id});
  EXPECT_TRUE(screen.sidebar.rows()[0]->dot()->isFlowing());
  EXPECT_TRUE(screen.cell("Keys", "Synth")->values().flowing);
}

// A click that turns a route on or off repaints its cell, not the ports' headers,
// whose names, kinds and colours stay as they were.
TEST(RoutingScreen, TurningARouteOffAndOnRepaintsNoPortHeader) {
  Screen screen;
  screen.connect("Keys", "Synth");
  PaintCounter headers;
  for (std::size_t row = 0; row < screen.facts->facts().inputs.size(); ++row) {
    headers.watch(screen.view.matrix()->inputLight(row));
    headers.watch(screen.view.matrix()->inputLabel(row));
  }
  for (std::size_t column = 0; column < screen.facts->facts().outputs.size(); ++column)
    headers.watch(screen.view.matrix()->outputHeader(column));
  const auto offAndOn = [&] {
    for (int i = 0; i < 2; ++i) {
      screen.click(screen.cell("Keys", "Synth"));
      QCoreApplication::processEvents();
    }
  };
  offAndOn();  // the window's first click repaints the output headers once, whatever it does
  headers.painted = 0;
  offAndOn();
  EXPECT_TRUE(screen.route("Keys", "Synth").isEnabled);
  EXPECT_EQ(headers.painted, 0);
}

// A cell lays its caption out once and keeps it: a new summary, or a new font, is drawn anew.
TEST(RoutingScreen, ACellDrawsTheCaptionOfItsRouteAsItNowStands) {
  Screen screen;
  Route route = screen.connect("Keys", "Synth");
  MatrixCell* cell = screen.cell("Keys", "Synth");
  const QImage plain = cell->grab().toImage();
  const auto withTranspose = [&](int semitones) {
    route.transpose = semitones;
    screen.model->setRoutes({route});
    QCoreApplication::processEvents();
    return cell->grab().toImage();
  };
  const QImage moved = withTranspose(12);
  EXPECT_EQ(cell->summary(), QStringLiteral("All ch \u00B7 +12 st"));
  EXPECT_NE(moved, plain);
  EXPECT_EQ(withTranspose(0), plain);
  const QFont before = QApplication::font();
  QFont larger = before;
  larger.setPointSizeF(before.pointSizeF() * 1.5);
  QApplication::setFont(larger);
  EXPECT_NE(cell->grab().toImage(), plain);
  QApplication::setFont(before);
}

TEST(RoutingScreen, BypassAllTintsChecksAndHelp) {
  Screen screen;
  screen.connect("Keys", "Synth");
  screen.view.bypassButton()->click();
  EXPECT_TRUE(screen.model->routingBypassed());
  EXPECT_TRUE(screen.view.bypassButton()->isChecked());
  EXPECT_EQ(screen.view.bypassButton()->toolTip(), bypassHelpText(true));
  EXPECT_TRUE(screen.cell("Keys", "Synth")->values().bypassed);
  EXPECT_EQ(screen.sidebar.rows()[0]->caption().text, "All ch");
  EXPECT_EQ(screen.view.flowStrip()->statusText(), "Bypassed");
  screen.view.bypassButton()->click();
  EXPECT_FALSE(screen.model->routingBypassed());
  EXPECT_FALSE(screen.view.bypassButton()->isChecked());
}

TEST(RoutingScreen, RouteListSelectsAndDeletes) {
  Screen screen;
  const Route first = screen.connect("Keys", "Synth");
  const Route second = screen.connect("Drum Pad", "Sampler");
  screen.sidebar.list()->setCurrentRow(0);
  EXPECT_EQ(screen.model->selectedRouteID(), first.id);
  screen.sidebar.deleteSelectedRoute();
  EXPECT_EQ(screen.model->routes().size(), 1u);
  EXPECT_EQ(screen.model->selectedRouteID(), second.id);
  EXPECT_EQ(screen.sidebar.list()->currentRow(), 0);
  screen.model->setSelectedRouteID(std::nullopt);
  screen.sidebar.deleteSelectedRoute();  // nothing selected: nothing happens
  EXPECT_EQ(screen.model->routes().size(), 1u);
}

// The arrows move the focus along the matrix: Left and Right along a row, Up and Down
// along a column, over a cell that can't take it (a loop with no route) to the next
// that can. At the matrix's edges they keep it where it is.
TEST(RoutingScreen, TheArrowsMoveAlongTheMatrixAndStopAtItsEdges) {
  Screen screen;
  screen.view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.view));
  RoutingMatrix& matrix = *screen.view.matrix();
  ASSERT_FALSE(screen.cell("Bus A", "Bus A")->isEnabled()) << "a loop with no route";
  auto name = [&](const QWidget* widget) -> std::string {
    const auto* cell = qobject_cast<const MatrixCell*>(widget);
    if (!cell) return widget ? widget->metaObject()->className() : "(none)";
    return std::to_string(cell->row()) + "," + std::to_string(cell->column());
  };
  auto pressOn = [&](MatrixCell* from, Qt::Key key) {
    from->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), key);
    QCoreApplication::processEvents();
    return QApplication::focusWidget();
  };

  const struct {
    const char *in, *out;
    Qt::Key key;
    const char *toIn, *toOut;
  } moves[] = {
      {"Keys", "Synth", Qt::Key_Right, "Keys", "Sampler"},
      {"Keys", "Sampler", Qt::Key_Left, "Keys", "Synth"},
      {"Keys", "Sampler", Qt::Key_Down, "Drum Pad", "Sampler"},
      {"Drum Pad", "Sampler", Qt::Key_Up, "Keys", "Sampler"},
      // Over the loop Bus A → Bus A, both ways along its row and its column.
      {"Bus A", "Sampler", Qt::Key_Right, "Bus A", "Bus B"},
      {"Bus A", "Bus B", Qt::Key_Left, "Bus A", "Sampler"},
      {"Drum Pad", "Bus A", Qt::Key_Down, "Bus B", "Bus A"},
      {"Bus B", "Bus A", Qt::Key_Up, "Drum Pad", "Bus A"},
  };
  for (const auto& move : moves) {
    const QWidget* reached = pressOn(screen.cell(move.in, move.out), move.key);
    EXPECT_EQ(name(reached), name(screen.cell(move.toIn, move.toOut)))
        << move.in << " \u2192 " << move.out << ", " << QTest::toString(move.key);
  }

  // Every cell of an edge keeps the focus on the arrow that points out of the matrix.
  const std::size_t rows = matrix.rowCount();
  const std::size_t columns = matrix.columnCount();
  ASSERT_GE(rows, 4u);
  ASSERT_GE(columns, 4u);
  QStringList left;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      MatrixCell* cell = matrix.cell(row, column);
      if (!cell->isEnabled()) continue;
      std::vector<Qt::Key> outward;
      if (row == 0) outward.push_back(Qt::Key_Up);
      if (row + 1 == rows) outward.push_back(Qt::Key_Down);
      if (column == 0) outward.push_back(Qt::Key_Left);
      if (column + 1 == columns) outward.push_back(Qt::Key_Right);
      for (Qt::Key key : outward)
        if (const QWidget* reached = pressOn(cell, key); reached != cell)
          left << QString::fromStdString(name(cell) + " " + QTest::toString(key) + " \u2192 " + name(reached));
    }
  }
  EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral("; ")).toStdString();
}

TEST(RoutingScreen, NoPortsShowsTheEmptyMatrix) {
  midi::SimulatedMIDIServices services;
  services.addDeviceSource("Keys", "com.example.usbmidi", 1001);
  QTemporaryDir folder;
  Preferences preferences(folder.filePath("prefs.ini"));
  AppModel model(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
  // The model's own virtual ports are listed too: take them away to leave inputs only.
  model.setOutputs({});
  RoutingFactsCache facts(model);
  RoutingMatrix matrix(model, facts);
  EXPECT_TRUE(matrix.showsEmptyState());
  EXPECT_EQ(matrix.emptyState()->title(), "No MIDI ports");
  EXPECT_EQ(matrix.emptyState()->description(),
            "Connect a MIDI device, or start an application that offers MIDI ports.");
}

TEST(RoutingScreen, HelpTextsNameTheShortcutsTheMenuCommandsBind) {
  RoutingStudio studio;
  studio.model->saveAsNewPreset("Stage");
  AppCommands commands(*studio.model, {});
  EXPECT_TRUE(saveHelpText("Stage", true).contains(shortcutText(commands.saveAction()->shortcut())));
  EXPECT_TRUE(bypassHelpText(false).contains(shortcutText(commands.bypassAction()->shortcut())));
  const QList<QAction*> presets = commands.presetsMenu()->actions();
  ASSERT_EQ(presets.size(), 2);
  EXPECT_TRUE(presetMenuHelpText().contains(shortcutText(presets[0]->shortcut())));
  for (int index = 0; index < 2; ++index) EXPECT_EQ(presets[index]->shortcut(), presetShortcut(index));
}

}  // namespace
