// The tray window: listening, quick send, preset switching with its inline banner,
// the appearance button and the window rows.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "menubar/InputList.h"
#include "menubar/LatestMessageCard.h"
#include "menubar/MenuBarWindow.h"
#include "tests/menubar/MenuBarFixture.h"
#include "tests/support/ApplicationFont.h"

namespace korvane::menubar {
namespace {

using testing::MenuBarFixture;
using testing::TrafficDriver;

struct MenuBarWindowTest : MenuBarFixture {
  std::vector<std::string> calls;
  std::unique_ptr<MenuBarWindow> window;
  RoutePreset live{QUuid::createUuid(), "Live", {}};
  RoutePreset studio{QUuid::createUuid(), "Studio", {}};

  MenuBarWindowTest() {
    studio.routes = {traffic->route(keyboard, synth)};
    model->setPresets({live, studio});
    model->setCurrentPresetID(live.id);
    model->setRoutes({});
    MenuBarWindow::Actions actions;
    actions.openMainWindow = [this] { calls.push_back("main"); };
    actions.openMiniMonitor = [this] { calls.push_back("mini"); };
    actions.openSettings = [this] { calls.push_back("settings"); };
    actions.quit = [this] { calls.push_back("quit"); };
    actions.toggleAppearance = [this] { calls.push_back("appearance"); };
    window = std::make_unique<MenuBarWindow>(*model, std::move(actions));
  }

  // Working routes that differ from the current preset's.
  void editRoutes() { model->setRoutes({traffic->route(keyboard, synth, [](Route& r) { r.transpose = 12; })}); }
  int presetIndex(const QUuid& id) const { return window->presetPicker()->findData(id); }
};

// The switch is checked while listening. A click pauses the model, and a change made in the model
// moves the switch back, so the two stay in step both ways.
TEST_F(MenuBarWindowTest, ListeningSwitchPausesAndFollowsTheModel) {
  QCheckBox* listening = window->listeningSwitch();
  EXPECT_EQ(listening->text(), "Listening");
  EXPECT_TRUE(listening->isChecked());
  listening->click();
  EXPECT_TRUE(model->monitorPaused());
  model->setMonitorPaused(false);
  EXPECT_TRUE(listening->isChecked());
}

// sentTo(synth) lists the words sent to that output in order. A click sends note-on 0x90 (channel
// 1), key 60, velocity 100 at once; the note-off 0x80 for key 60 only comes later, so the test
// waits up to 2 s for the second word. Changing the middle-C preference renames key 60 in the
// button's text without rebuilding the window.
TEST_F(MenuBarWindowTest, QuickSendPlaysNote60OnTheChosenOutputAndReleasesIt) {
  const auto synthID = services.uniqueIDOf(synth);
  ASSERT_EQ(model->sendDestinationID(), synthID);
  QPushButton* play = window->playButton();
  EXPECT_EQ(play->text(), "Play C4");
  ASSERT_TRUE(play->isEnabled());
  play->click();
  ASSERT_EQ(services.sentTo(synth), (std::vector<std::uint32_t>{TrafficDriver::voice(0x90, 60, 100)}));
  ASSERT_FALSE(model->sentLog().empty());
  // The timed release follows after 300 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return services.sentTo(synth).size() == 2; }, 2000));
  EXPECT_EQ(services.sentTo(synth).back(), TrafficDriver::voice(0x80, 60, 0));

  preferences.setValue(Preferences::middleCKey, QStringLiteral("C3"));
  EXPECT_EQ(play->text(), "Play C3");
}

// activated is emitted by hand because setCurrentIndex alone emits only currentIndexChanged, while
// the window acts on activated. Play stays enabled only while the send destination is one of the
// listed outputs: clearing it also clears the picker to -1, and the id 4242 matches no listed
// output.
TEST_F(MenuBarWindowTest, DestinationPickerSetsTheSendDestinationAndPlayNeedsAListedOne) {
  const midi::ObjectRef second = services.addDeviceDestination("Drum Machine", "com.example.usbmidi", 2002);
  model->refreshPorts();
  QComboBox* picker = window->destinationPicker();
  const int index = picker->findText("Drum Machine");
  ASSERT_GE(index, 0);
  picker->setCurrentIndex(index);
  emit picker->activated(index);
  EXPECT_EQ(model->sendDestinationID(), services.uniqueIDOf(second));
  EXPECT_TRUE(window->playButton()->isEnabled());
  model->setSendDestinationID(std::nullopt);
  EXPECT_FALSE(window->playButton()->isEnabled());
  EXPECT_EQ(picker->currentIndex(), -1);
  model->setSendDestinationID(4242);  // no listed output has it
  EXPECT_FALSE(window->playButton()->isEnabled());
}

// Items come in the order of model->presets(), and the current index follows currentPresetID
// whenever the model changes it.
TEST_F(MenuBarWindowTest, PickerShowsThePresetsAndTheCurrentOne) {
  QComboBox* picker = window->presetPicker();
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0), "Live");
  EXPECT_EQ(picker->itemText(1), "Studio");
  EXPECT_EQ(picker->currentIndex(), 0);
  model->setCurrentPresetID(studio.id);
  EXPECT_EQ(picker->currentIndex(), 1);
}

// Once the routes are edited, picking Studio does not switch. The model keeps "Live", the picker
// snaps back to "Live", and the banner names both presets. The button's text holds "&&" so that Qt
// draws one literal ampersand instead of a mnemonic; the replace turns it back into the text as
// shown.
TEST_F(MenuBarWindowTest, UnsavedChangesAskInlineWhileThePickerKeepsTheCurrentPreset) {
  editRoutes();
  emit window->presetPicker()->activated(presetIndex(studio.id));
  EXPECT_EQ(model->currentPresetID(), live.id);
  ASSERT_FALSE(window->banner()->isHidden());
  EXPECT_EQ(window->bannerMessage()->text(), "“Live” has unsaved routing changes.");
  EXPECT_EQ(window->bannerTarget()->text(), "Switching to “Studio”");
  EXPECT_EQ(window->presetPicker()->currentIndex(), presetIndex(live.id));
  EXPECT_EQ(window->saveAndSwitchButton()->text().replace("&&", "&"), "Save & Switch");  // as shown
}

// A pick from the picker, with or without unsaved changes, and the banner's answer.
enum class Answer { none, cancel, discard, saveAndSwitch };
// The route list a case expects. none is the empty list that "Live" holds, edited is the working
// list captured after editRoutes(), and studio is the fixture's Studio routes.
enum class Routes { none, edited, studio };
// One row of the table: what the user did (edits or not, which preset was picked, which banner
// button was pressed), then the state that should be left afterwards.
struct PickCase {
  const char* name;
  bool unsavedChanges;
  bool pickStudio;  // else "Live", the current preset, again
  Answer answer;
  // What it leaves: the current preset, the working routes and the routes stored in "Live".
  bool switched;
  Routes working;
  Routes storedInLive;
};
// gtest calls PrintTo to show a case in failure output, so a failing row is shown by its name
// instead of its raw bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

struct MenuBarWindowPick : MenuBarWindowTest, ::testing::WithParamInterface<PickCase> {
  // edited is passed in because it is only known after the test has run editRoutes(). The trailing
  // return covers enum values outside the three named ones.
  RouteList routes(Routes which, const RouteList& edited) const {
    switch (which) {
      case Routes::none: return {};
      case Routes::edited: return edited;
      case Routes::studio: return studio.routes;
    }
    return {};
  }
};

// Without edits, edited is the empty list read from the model. Answer::none clicks nothing, so it
// tests the pick alone, while a button case first requires the banner to be showing. Every row
// must end with the banner hidden, no pick pending and the picker on the current preset.
// presets()[0] is "Live" because setPresets was given it first.
TEST_P(MenuBarWindowPick, LeavesThePresetsAsTheAnswerSays) {
  const PickCase& c = GetParam();
  if (c.unsavedChanges) editRoutes();
  const RouteList edited = model->routes();
  emit window->presetPicker()->activated(presetIndex(c.pickStudio ? studio.id : live.id));
  QPushButton* button = nullptr;
  switch (c.answer) {
    case Answer::none: break;
    case Answer::cancel: button = window->cancelButton(); break;
    case Answer::discard: button = window->discardButton(); break;
    case Answer::saveAndSwitch: button = window->saveAndSwitchButton(); break;
  }
  if (button) {
    ASSERT_FALSE(window->banner()->isHidden());
    button->click();
  }
  EXPECT_TRUE(window->banner()->isHidden());
  EXPECT_FALSE(window->pendingPreset());
  EXPECT_EQ(model->currentPresetID(), c.switched ? studio.id : live.id);
  EXPECT_EQ(window->presetPicker()->currentIndex(), presetIndex(model->currentPresetID()));
  EXPECT_EQ(model->routes(), routes(c.working, edited));
  EXPECT_EQ(model->presets()[0].routes, routes(c.storedInLive, edited));
}

// The last argument names each instance after PickCase::name, for example
// Answers/MenuBarWindowPick.CancelLeavesEverything. In the last row, "Live" is picked again with
// edits pending: nothing switches, and the working routes fall back to Live's empty list.
INSTANTIATE_TEST_SUITE_P(
    Answers, MenuBarWindowPick,
    ::testing::Values(
        PickCase{"WithoutUnsavedChangesSwitchesAtOnce", false, true, Answer::none, true, Routes::studio, Routes::none},
        PickCase{"CancelLeavesEverything", true, true, Answer::cancel, false, Routes::edited, Routes::none},
        PickCase{"DiscardSwitchesWithoutSaving", true, true, Answer::discard, true, Routes::studio, Routes::none},
        PickCase{"SaveAndSwitchStoresTheWorkingRoutesFirst", true, true, Answer::saveAndSwitch, true, Routes::studio,
                 Routes::edited},
        PickCase{"PickingTheCurrentPresetAgainDropsTheChanges", true, false, Answer::none, false, Routes::none,
                 Routes::none}),
    [](const ::testing::TestParamInfo<PickCase>& pick) { return std::string(pick.param.name); });

// With edits, pickPreset(studio) leaves Studio pending behind the banner. Dropping Studio from the
// presets hides the banner but keeps the pending pick. Picking "Live" afterwards resets the
// working routes to its empty list, like the last PickCase row.
TEST_F(MenuBarWindowTest, ABannerWhoseTargetIsDeletedHidesButThePickStays) {
  editRoutes();
  window->pickPreset(studio.id);
  model->setPresets({live});
  EXPECT_TRUE(window->banner()->isHidden());
  EXPECT_TRUE(window->pendingPreset());
  // A later pick of the current preset switches directly.
  window->pickPreset(live.id);
  EXPECT_TRUE(model->routes().empty());
}

// The button offers the opposite of the scheme taken from the application palette: sun.max and
// "light" under dark, moon and "dark" under light. processEvents lets each palette change reach
// the window. A click only calls toggleAppearance, and the old palette is restored so later tests
// see it.
TEST_F(MenuBarWindowTest, AppearanceButtonFollowsTheSchemeAndToggles) {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(theme::darkPalette());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->appearanceButton()->property("symbol").toString(), "sun.max");
  EXPECT_EQ(window->appearanceButton()->toolTip(), "Switch to light mode");
  QApplication::setPalette(theme::lightPalette());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->appearanceButton()->property("symbol").toString(), "moon");
  EXPECT_EQ(window->appearanceButton()->toolTip(), "Switch to dark mode");
  EXPECT_EQ(window->appearanceButton()->accessibleName(), "Dark mode");
  window->appearanceButton()->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"appearance"}));
  QApplication::setPalette(before);
  QCoreApplication::processEvents();
}

// pinRow and pinButton both lead to the mini monitor. The window is popped up again on every pass
// because each click hides it. Quit is left out of the hide check, and the streamed text names the
// row that failed.
TEST_F(MenuBarWindowTest, RowsDismissTheWindowThenOpenWhatTheyName) {
  struct Case {
    QAbstractButton* control;
    std::string call;
  };
  const Case cases[] = {{window->openRow(), "main"},      {window->pinRow(), "mini"}, {window->pinButton(), "mini"},
                        {window->settingsRow(), "settings"}, {window->quitRow(), "quit"}};
  for (const Case& c : cases) {
    window->popUp(QPoint(10, 10));
    ASSERT_TRUE(window->isVisible());
    calls.clear();
    c.control->click();
    EXPECT_EQ(calls, (std::vector<std::string>{c.call})) << c.control->text().toStdString();
    if (c.call != "quit") {
      EXPECT_FALSE(window->isVisible()) << c.call;
    }
  }
  EXPECT_EQ(window->openRow()->text(), "Open Korvane");
  EXPECT_EQ(window->settingsRow()->text(), "Settings…");
}

// Enter and leave events are sent straight to the row, with no real pointer, and hovering must
// hold only between the two.
TEST_F(MenuBarWindowTest, ARowHighlightsOnlyWhileThePointerIsOverIt) {
  window->popUp(QPoint(10, 10));
  MenuRow* row = window->openRow();
  EXPECT_FALSE(row->isHovering());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(row, &enter);
  EXPECT_TRUE(row->isHovering());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  EXPECT_FALSE(row->isHovering());
}

// The card has no texts until a message arrives. After one note-on, the card shows "velocity 100"
// and the first input row names the kind.
TEST_F(MenuBarWindowTest, LatestCardAndInputsFollowTraffic) {
  EXPECT_FALSE(window->card()->texts());
  play({{noteOn(60)}});
  ASSERT_TRUE(window->card()->texts());
  EXPECT_EQ(window->card()->texts()->beside, "velocity 100");
  EXPECT_EQ(window->inputs()->rows().front().kind->text(), "Note On");
}

// bottom() is inclusive, hence the +1: the window's last row sits on the available area's last
// row. Showing the banner makes the window taller, so it must move up instead of running off the
// screen.
TEST_F(MenuBarWindowTest, GrowingByTheBannerAtTheBottomOfTheScreenMovesItUp) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  window->popUp(QPoint(10, 0));
  window->move(10, available.bottom() + 1 - window->height());
  const int before = window->height();
  editRoutes();
  window->pickPreset(studio.id);
  QCoreApplication::processEvents();
  EXPECT_GT(window->height(), before);
  EXPECT_LE(window->geometry().bottom(), available.bottom());
}

// The banner must be at least as tall as heightForWidth at its current width, or the wrapped lines
// of the larger font would be clipped.
TEST_F(MenuBarWindowTest, TheBannerKeepsEveryWrappedLineWithALargerFont) {
  QFont larger = QApplication::font();
  larger.setPointSizeF(larger.pointSizeF() * 1.4);
  const korvane::testing::ApplicationFont font(larger);
  MenuBarWindow large(*model, {});
  editRoutes();
  large.pickPreset(studio.id);
  large.popUp(QPoint(10, 10));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_FALSE(large.banner()->isHidden());
  EXPECT_GE(large.banner()->height(), large.banner()->heightForWidth(large.banner()->width()));
}

// On a screen shorter than the window (1366 x 768 at 144 dpi, 911 x 512 points; 800 x
// 500), at the desktop's font and at 1.5 times it: the window is never taller than the
// screen and Tab reaches every row, scrolling Quit into view; it grows with the font, so
// the preset row's caption and the preset's name show whole.
TEST_F(MenuBarWindowTest, OnAShortScreenTheWindowFitsAndItsRowsScroll) {
  // A screen taller than 600 px would not force the window to scroll, so the test only runs on
  // short screens.
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  if (available.height() > 600) GTEST_SKIP() << "the screen is taller than the window";
  // The longer name keeps live's id, so the current preset is unchanged while the picker must
  // widen to show the name.
  RoutePreset longName = live;
  longName.name = "Live set with strings";
  model->setPresets({longName, studio});
  model->setCurrentPresetID(live.id);
  // The latest message and four inputs sending, as in a studio.
  std::vector<midi::ObjectRef> inputs{keyboard};
  for (const char* name : {"Drum Pad", "Wind Controller", "Sequencer"})
    inputs.push_back(services.addDeviceSource(name, "com.example.usbmidi"));
  model->refreshPorts();
  for (const midi::ObjectRef input : inputs) traffic->deliver(input, {{noteOn(60)}});
  traffic->tick();
  const QFont desktop = QApplication::font();
  // At each scale, the window must fit the available area, the caption must be no narrower than
  // its minimumSizeHint, and the picker must be no narrower than its sizeHint.
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(::testing::Message() << "font x" << scale << " on a screen " << available.width() << " x "
                                      << available.height());
    QFont font = desktop;
    font.setPointSizeF(desktop.pointSizeF() * scale);
    const korvane::testing::ApplicationFont applied(font);
    MenuBarWindow tray(*model, {});
    tray.popUp(available.topLeft());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
    QCoreApplication::processEvents();
    EXPECT_LE(tray.height(), available.height());
    EXPECT_TRUE(available.contains(tray.geometry())) << tray.y() << " + " << tray.height();

    SectionCaption* caption = nullptr;
    for (auto* candidate : tray.findChildren<SectionCaption*>())
      if (candidate->text().compare("Routing preset", Qt::CaseInsensitive) == 0) caption = candidate;
    ASSERT_NE(caption, nullptr);
    EXPECT_GE(caption->width(), caption->minimumSizeHint().width()) << "the caption is cut";
    QComboBox* presets = tray.presetPicker();
    ASSERT_EQ(presets->currentText(), "Live set with strings");
    EXPECT_GE(presets->width(), presets->sizeHint().width()) << "the preset's name is cut";

    // Tab from the top reaches Quit, which then shows whole in the window.
    QApplication::setActiveWindow(&tray);
    // Tabbing starts at the listening switch. The 30-step cap means a focus chain that never
    // reaches Quit fails the assertion instead of looping forever.
    tray.listeningSwitch()->setFocus();
    for (int step = 0; step < 30 && !tray.quitRow()->hasFocus(); ++step)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(tray.quitRow()->hasFocus());
    const QWidget* quit = tray.quitRow();
    // Walks from Quit up to its window, requiring Quit's rectangle to lie inside each ancestor,
    // which means any scroll area has scrolled it fully into view.
    for (const QWidget* ancestor = quit->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
      const QRect shown(quit->mapTo(ancestor, QPoint(0, 0)), quit->size());
      EXPECT_TRUE(ancestor->rect().contains(shown))
          << "Quit at " << shown.y() << " in " << ancestor->metaObject()->className() << " " << ancestor->height()
          << " high";
      if (ancestor->isWindow()) break;
    }
    // Content taller than the viewport must come with a visible scroll bar.
    if (auto* scroll = tray.findChild<QScrollArea*>(); scroll && scroll->widget()->height() > scroll->viewport()->height()) {
      EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    }
  }
}

// The tray icon's click that took the activation away comes a moment after the window
// hid; for 300 ms the window counts as just dismissed, so that click doesn't reopen it.
TEST_F(MenuBarWindowTest, EscapeDismissesAndTheWindowCountsAsJustClosedFor300ms) {
  // The shared time point is a clock the test moves by hand. At 299 ms after the dismissal the
  // window still counts as just dismissed; at 300 ms it no longer does.
  const auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  window->setClock([now] { return *now; });
  EXPECT_FALSE(window->dismissedRecently());
  window->popUp(QPoint(10, 10));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->dismissedRecently());
  *now += std::chrono::milliseconds(299);
  EXPECT_TRUE(window->dismissedRecently());
  *now += std::chrono::milliseconds(1);
  EXPECT_FALSE(window->dismissedRecently());
  // Dismissing a hidden window starts no new moment.
  window->dismiss();
  EXPECT_FALSE(window->dismissedRecently());
}

}  // namespace
}  // namespace korvane::menubar
