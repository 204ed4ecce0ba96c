// The keyboard on every screen, by keys sent to the widget that has the focus: Tab never
// stays in a table or list, the mode picker is one stop whose arrows move the mode, a
// clicked control takes the focus, and the keys a keyboard user expects work.
#include "tests/app/AppFixture.h"
#include "tests/monitor/TrafficDriver.h"

#include "app/ModePicker.h"
#include "components/Theme.h"
#include "monitor/LogTableView.h"
#include "routing/MatrixCell.h"
#include "routing/PresetManager.h"
#include "routing/RoutingMatrix.h"
#include "routing/RoutingSidebar.h"
#include "routing/RouteRow.h"
#include "routing/RoutingView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <algorithm>
#include <functional>

namespace korvane::testing {
namespace {

QString describe(const QWidget* widget) {
  if (!widget) return QStringLiteral("(none)");
  QString name = QString::fromLatin1(widget->metaObject()->className()).remove(QStringLiteral("korvane::"));
  if (!widget->accessibleName().isEmpty()) name += QLatin1Char(' ') + widget->accessibleName();
  if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
  return name;
}

bool within(const QWidget* widget, const QWidget* area) {
  return widget && (widget == area || area->isAncestorOf(widget));
}

struct KeyboardTest : LaunchedAppFixture {
  Route route;

  void SetUp() override {
    LaunchedAppFixture::SetUp();
    route = routeFirstInputToFirstOutput();
    // Two messages in the log, so that its arrows have somewhere to go.
    monitor::testing::TrafficDriver traffic(model(), sim);
    traffic.deliver(keyboard, {{monitor::testing::TrafficDriver::voice(0x90, 60, 100)},
                               {monitor::testing::TrafficDriver::voice(0x80, 60, 0)}});
    traffic.tick();
    // Large enough that every pane shows.
    window().resize(1400, 1000);
    window().activateWindow();
    processEventsFor(30);
  }

  // A key as the user types it: to the widget that has the focus.
  static void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == window ? focused : window, key, modifiers);
    QCoreApplication::processEvents();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { press(&window(), key, modifiers); }

  void click(QWidget* widget, QPoint at = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    QCoreApplication::processEvents();
  }

  ModeSegment* segment(AppMode mode) { return window().modePicker()->control()->segment(mode); }
  bool isSegment(const QWidget* widget) {
    for (AppMode mode : allAppModes)
      if (widget == segment(mode)) return true;
    return false;
  }
  routing::RoutingView& routingPage() { return showPage<routing::RoutingView>(AppMode::routing); }
  routing::MatrixCell* routeCell() { return routingPage().matrix()->cell(0, 0); }
};

// Tab and Shift+Tab take the focus out of each table and list (to the next and the
// previous control), wherever the focus stood in it; the arrows move within it.
TEST_F(KeyboardTest, TabAndShiftTabLeaveEveryTableAndList) {
  std::vector<std::pair<QWidget*, QAbstractItemView*>> views;
  QStringList checked;
  auto collect = [&views](QWidget* window) {
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
      if (view->isVisible() && (view->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) views.emplace_back(window, view);
  };
  for (AppMode mode : allAppModes) {
    model().setMode(mode);
    processEventsFor(30);
    collect(&window());
    // Each one while it shows.
    for (auto [owner, view] : views) {
      if (!view->isVisible()) continue;
      SCOPED_TRACE(describe(view).toStdString());
      checked << describe(view);
      const int rows = view->model()->rowCount();
      ASSERT_GT(rows, 0);
      view->setCurrentIndex(view->model()->index(rows - 1, 0));
      for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        view->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Tab, modifiers);
        EXPECT_FALSE(within(QApplication::focusWidget(), view))
            << (modifiers ? "Shift+Tab" : "Tab") << " stayed in it, on " << describe(QApplication::focusWidget()).toStdString();
      }
      if (rows > 1) {
        view->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), view);
        EXPECT_EQ(view->currentIndex().row(), rows - 2) << "the arrows move within it";
      }
    }
    views.clear();
  }
  EXPECT_EQ(checked.join(", ").toStdString(),
            "monitor::LogTableView Message log#logTable, QListWidget Destination, QListWidget Routes#routeList");
  // The preset manager's list, in its own window.
  routingPage().showPresetManager();
  routing::PresetManager* manager = routingPage().presetManager();
  ASSERT_TRUE(manager);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(manager));
  manager->activateWindow();
  processEventsFor(30);
  QListWidget* presets = manager->list();
  presets->setCurrentRow(0);
  for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
    presets->setFocus(Qt::MouseFocusReason);
    press(manager, Qt::Key_Tab, modifiers);
    // Tab goes on to the name fields of its rows.
    EXPECT_NE(QApplication::focusWidget(), presets)
        << "preset list: " << describe(QApplication::focusWidget()).toStdString();
  }
  manager->close();
}

// The log holds the focus no longer than one Tab: a round of Tab from the log comes back
// to the mode picker, as from anywhere else.
TEST_F(KeyboardTest, TabFromTheLogGoesRoundTheWindow) {
  auto* log = window().findChild<monitor::LogTableView*>();
  ASSERT_TRUE(log);
  click(log->viewport(), log->visualRect(log->model()->index(0, 1)).center());
  ASSERT_EQ(QApplication::focusWidget(), log);
  QStringList stops;
  for (int step = 0; step < 100 && !isSegment(QApplication::focusWidget()); ++step) {
    press(Qt::Key_Tab);
    stops << describe(QApplication::focusWidget());
  }
  EXPECT_TRUE(isSegment(QApplication::focusWidget())) << stops.join(", ").toStdString();
  EXPECT_LT(stops.size(), 40);
}

// The log shows it has the focus, as every control Tab reaches does: its cells draw no
// focus of their own, so a ring goes round it.
TEST_F(KeyboardTest, TheLogShowsItHasTheFocus) {
  auto* log = window().findChild<monitor::LogTableView*>();
  ASSERT_TRUE(log);
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    processEventsFor(30);
    // Tabbed into from the control before it.
    log->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), log);
    processEventsFor(10);
    const QImage with = log->grab().toImage();
    log->clearFocus();
    processEventsFor(10);
    const QImage without = log->grab().toImage();
    int strong = 0;
    for (int y = 0; y < with.height() && y < without.height(); ++y)
      for (int x = 0; x < with.width() && x < without.width(); ++x)
        if (theme::contrast(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))) >= 3.0) ++strong;
    EXPECT_GE(strong, log->width() + log->height()) << appearance;
  }
}

// The mode picker is one stop for Tab: the segment of the mode shown. Its arrow keys
// choose the mode (round from the last to the first), the focus going with the choice.
TEST_F(KeyboardTest, TheModePickerIsOneTabStopWhoseArrowsMoveTheMode) {
  segment(AppMode::monitor)->setFocus(Qt::TabFocusReason);
  QStringList segments;
  for (int step = 0; step < 100; ++step) {
    press(Qt::Key_Tab);
    if (QApplication::focusWidget() == segment(AppMode::monitor)) break;
    if (isSegment(QApplication::focusWidget())) segments << describe(QApplication::focusWidget());
  }
  EXPECT_EQ(QApplication::focusWidget(), segment(AppMode::monitor)) << "a round of Tab comes back";
  EXPECT_TRUE(segments.isEmpty()) << segments.join(", ").toStdString();

  const struct {
    Qt::Key key;
    AppMode mode;
  } steps[] = {{Qt::Key_Right, AppMode::send}, {Qt::Key_Right, AppMode::routing}, {Qt::Key_Right, AppMode::monitor},
               {Qt::Key_Left, AppMode::routing}, {Qt::Key_Up, AppMode::send}, {Qt::Key_Down, AppMode::routing}};
  for (const auto& step : steps) {
    press(step.key);
    EXPECT_EQ(rawValue(model().mode()), rawValue(step.mode)) << QTest::toString(step.key);
    EXPECT_EQ(describe(QApplication::focusWidget()).toStdString(), describe(segment(step.mode)).toStdString()) << QTest::toString(step.key);
  }
  // Space on the selected segment changes nothing.
  press(Qt::Key_Space);
  EXPECT_EQ(rawValue(model().mode()), rawValue(AppMode::routing));
  // The mode changed otherwise (its shortcut), the focus in the picker goes with it.
  press(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(describe(QApplication::focusWidget()).toStdString(), describe(segment(AppMode::monitor)).toStdString());
}

// A click gives the clicked control the focus, so the ring is only ever where the next
// key goes: Space after a click acts on what was clicked, never on the picker.
TEST_F(KeyboardTest, AClickedControlTakesTheFocus) {
  model().setMode(AppMode::routing);
  processEventsFor(30);
  segment(AppMode::routing)->setFocus(Qt::TabFocusReason);
  click(segment(AppMode::send));
  EXPECT_EQ(rawValue(model().mode()), "send");
  EXPECT_EQ(describe(QApplication::focusWidget()).toStdString(), describe(segment(AppMode::send)).toStdString());
  press(Qt::Key_Space);
  EXPECT_EQ(rawValue(model().mode()), "send") << "Space switched the mode";

  press(Qt::Key_3, Qt::ControlModifier);
  routing::MatrixCell* cell = routeCell();
  ASSERT_TRUE(cell);
  ASSERT_TRUE(isSegment(QApplication::focusWidget()));
  click(cell, cell->box().center().toPoint());
  EXPECT_EQ(describe(QApplication::focusWidget()).toStdString(), describe(cell).toStdString());
  press(Qt::Key_Space);
  EXPECT_EQ(rawValue(model().mode()), "routing") << "Space switched the mode";
}

// Opened on any mode, the window's first focus is that mode's segment: Space there
// keeps the mode.
struct KeyboardOpeningTest : AppFixture {};
TEST_F(KeyboardOpeningTest, TheWindowOpensWithTheFocusOnTheModeItShows) {
  for (AppMode mode : allAppModes) {
    SCOPED_TRACE(rawValue(mode));
    app.reset();
    start();
    model().setMode(mode);
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    processEventsFor(30);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(describe(focused).toStdString(), describe(window().modePicker()->control()->segment(mode)).toStdString());
    KeyboardTest::press(&window(), Qt::Key_Space);
    EXPECT_EQ(rawValue(model().mode()), rawValue(mode));
  }
}

// Tab reads the Routing page in order however it was reached: from the last cell of the
// matrix to the route's settings in the inspector, not back to the toolbar.
TEST_F(KeyboardTest, TabGoesFromTheMatrixToTheInspectorHoweverRoutingWasReached) {
  auto* log = window().findChild<monitor::LogTableView*>();
  const struct {
    const char* how;
    std::function<void()> reach;
  } ways[] = {
      {"a log row clicked, then Ctrl+3", [&] {
         click(log->viewport(), log->visualRect(log->model()->index(0, 1)).center());
         press(Qt::Key_3, Qt::ControlModifier);
       }},
      {"a log row clicked, then Routing clicked", [&] {
         click(log->viewport(), log->visualRect(log->model()->index(0, 1)).center());
         click(segment(AppMode::routing));
       }},
      {"Routing read round once, then Monitor and back", [&] {
         press(Qt::Key_3, Qt::ControlModifier);
         for (int step = 0; step < 40; ++step) press(Qt::Key_Tab);
         press(Qt::Key_1, Qt::ControlModifier);
         click(log->viewport(), log->visualRect(log->model()->index(0, 1)).center());
         press(Qt::Key_3, Qt::ControlModifier);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    model().setMode(AppMode::monitor);
    processEventsFor(30);
    way.reach();
    processEventsFor(30);
    routing::RoutingMatrix* matrix = routingPage().matrix();
    const auto cells = matrix->findChildren<routing::MatrixCell*>();
    ASSERT_FALSE(cells.isEmpty());
    routing::MatrixCell* last = *std::max_element(cells.begin(), cells.end(), [](auto* a, auto* b) {
      return std::pair(a->row(), a->column()) < std::pair(b->row(), b->column());
    });
    for (int step = 0; step < 40 && QApplication::focusWidget() != last; ++step) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), last);
    press(Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    EXPECT_TRUE(within(next, window().inspectorPane())) << describe(next).toStdString();
    EXPECT_EQ(describe(next).toStdString(), "QCheckBox Enabled");
  }
}

// The arrows keep the focus in the matrix: on its last cell Right and Down leave it
// there, on its first Left and Up. Tab and Shift+Tab from those cells go on out of it.
TEST_F(KeyboardTest, TheArrowsStayInTheMatrixAndTabLeavesIt) {
  routing::RoutingMatrix* matrix = routingPage().matrix();
  processEventsFor(30);
  std::vector<routing::MatrixCell*> cells;
  for (std::size_t row = 0; row < matrix->rowCount(); ++row)
    for (std::size_t column = 0; column < matrix->columnCount(); ++column)
      if (matrix->cell(row, column)->isEnabled()) cells.push_back(matrix->cell(row, column));
  ASSERT_GE(cells.size(), 2u);
  routing::MatrixCell* first = cells.front();
  routing::MatrixCell* last = cells.back();
  ASSERT_TRUE(first->row() == 0 && first->column() == 0);
  ASSERT_TRUE(last->row() + 1 == matrix->rowCount() && last->column() + 1 == matrix->columnCount());
  const struct {
    routing::MatrixCell* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool stays;
  } cases[] = {{last, Qt::Key_Right, Qt::NoModifier, true}, {last, Qt::Key_Down, Qt::NoModifier, true},
               {first, Qt::Key_Left, Qt::NoModifier, true}, {first, Qt::Key_Up, Qt::NoModifier, true},
               {last, Qt::Key_Tab, Qt::NoModifier, false},  {first, Qt::Key_Tab, Qt::ShiftModifier, false}};
  for (const auto& each : cases) {
    each.from->setFocus(Qt::TabFocusReason);
    press(each.key, each.modifiers);
    QWidget* focused = QApplication::focusWidget();
    const std::string what = describe(each.from).toStdString() + ", " + (each.modifiers ? "Shift+" : "") +
                             QTest::toString(each.key) + " \u2192 " + describe(focused).toStdString();
    if (each.stays) EXPECT_EQ(focused, each.from) << what;
    else EXPECT_FALSE(within(focused, matrix)) << what;
  }
}

// In the route list, Space and Return use the switch of the route the focus is on.
TEST_F(KeyboardTest, SpaceAndReturnInTheRouteListUseTheRoutesSwitch) {
  routingPage();
  processEventsFor(30);
  auto* sidebar = window().sidebarPane()->findChild<routing::RoutingSidebar*>();
  ASSERT_TRUE(sidebar);
  QListWidget* list = sidebar->list();
  list->setCurrentRow(0);
  list->setFocus(Qt::TabFocusReason);
  auto enabled = [this] { return model().routes().front().isEnabled; };
  ASSERT_TRUE(enabled());
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    const bool before = enabled();
    press(key);
    EXPECT_NE(enabled(), before) << QTest::toString(key);
    EXPECT_EQ(sidebar->rows().front()->enabledBox()->isChecked(), enabled());
    EXPECT_EQ(QApplication::focusWidget(), list);
  }
}

// Shift+F10 opens the focused control's context menu, as the Menu key does: a matrix
// cell's, and the route list's at its current row.
TEST_F(KeyboardTest, ShiftF10OpensTheContextMenuOfTheFocusedControl) {
  routingPage();
  processEventsFor(30);
  auto* sidebar = window().sidebarPane()->findChild<routing::RoutingSidebar*>();
  sidebar->list()->setCurrentRow(0);
  const struct {
    QWidget* control;
    QString firstItem;
  } cases[] = {{routeCell(), QStringLiteral("Turn Route Off")}, {sidebar->list(), QStringLiteral("Delete Route")}};
  for (const auto& each : cases) {
    SCOPED_TRACE(describe(each.control).toStdString());
    each.control->setFocus(Qt::TabFocusReason);
    press(Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text().toStdString(), each.firstItem.toStdString());
    // Beside the control, not wherever the pointer is.
    const QRect control(each.control->mapToGlobal(QPoint(0, 0)), each.control->size());
    EXPECT_TRUE(control.contains(menu->pos())) << menu->pos().x() << "," << menu->pos().y();
    menu->close();
    processEventsFor(10);
  }
}

// Each field and picker of the settings is named by its label, for a screen reader.
TEST_F(KeyboardTest, TheSettingsFieldsAndPickersAreNamedByTheirLabels) {
  app->openSettingsWindow();
  QWidget* settings = app->settingsWindowIfOpen();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
  QStringList names;
  for (QComboBox* box : settings->findChildren<QComboBox*>()) names << box->accessibleName();
  for (QLineEdit* field : settings->findChildren<QLineEdit*>()) names << field->accessibleName();
  EXPECT_EQ(names.join(", ").toStdString(),
            "Appearance, Log keeps, Input (other apps send here), Output (other apps listen here)");
  settings->close();
}


}  // namespace
}  // namespace korvane::testing
