// The Monitor screen's widgets driven by real traffic: the simulated service
// delivers, the model's own tick logs and routes, and the widgets follow.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegion>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "TrafficDriver.h"
#include "components/ActivityLight.h"
#include "components/Delivery.h"
#include "components/EmptyState.h"
#include "components/ExportFolder.h"
#include "components/LogSearchField.h"
#include "components/PortLabel.h"
#include "components/Styles.h"
#include "monitor/LogCellRules.h"
#include "monitor/FilterBar.h"
#include "monitor/LogTableModel.h"
#include "monitor/LogTableView.h"
#include "monitor/MonitorInspector.h"
#include "monitor/MonitorSidebar.h"
#include "monitor/MonitorView.h"
#include "monitor/Sparkline.h"
#include "MonitorTestSupport.h"
#include "tests/support/SmallFileSystem.h"

using namespace korvane;
using namespace korvane::monitor;
using D = korvane::monitor::testing::TrafficDriver;
using Case = RouteHit::Delivery::Case;

namespace {

// A keyboard and a drum pad in; a synth, a failing interface and a loopback bus out;
// routes by channel: 1 to the synth, 2 to the failing interface, 3 into the bus, 4 to an
// output that isn't there. The host clock is pinned: the tests move it.
struct Studio : korvane::monitor::testing::ModelFixture {
  // Each ref stays 0 until the constructor adds its device; the bus holds both a source and a
  // destination, and the driver is created only once the model exists.
  midi::ObjectRef keys = 0, drums = 0, synth = 0, failing = 0;
  midi::SimulatedMIDIServices::LoopbackBus bus;
  std::unique_ptr<D> traffic;

  // The fixture's own model is dropped first, and a fresh AppModel is built only after every
  // device, the bus and the failing send status are in place, so it sees them all from its first
  // tick.
  Studio() {
    model.reset();
    // Host time moves only when a test advances it, which keeps activity lights and bus deadlines
    // from depending on how fast the test runs.
    services.pinHostTime(10'000'000'000);
    keys = services.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
    drums = services.addDeviceSource("Drum Pad", "com.example.bluetooth", 1002);
    synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
    failing = services.addDeviceDestination("Broken Interface", "com.example.usbmidi", 2002);
    bus = services.addLoopbackBus("Midi Through Port-0");
    // Every send to this destination reports sendFailed; the inspector and the table later show
    // that code as "Failed (error N)".
    services.setSendStatus(failing, midi::status::sendFailed);
    model = std::make_unique<AppModel>(services, preferences, folder.filePath(QStringLiteral("state")),
                                       AppModel::Options{false, false, {}});
    traffic = std::make_unique<D>(*model, services);
    // Built like the other routes for channel 4, then given output 3001, which matches no added
    // destination, so its deliveries come out offline.
    Route offline = traffic->route(keys, synth, [](Route& r) { r.channelIn = 4; });
    offline.output = {3001, "BT Keys"};
    // One route per channel from 1 to 4, and all of them start at the keyboard; nothing from the
    // drum pad is routed.
    model->setRoutes({traffic->route(keys, synth, [](Route& r) { r.channelIn = 1; }),
                      traffic->route(keys, failing, [](Route& r) { r.channelIn = 2; }),
                      traffic->route(keys, bus.destination, [](Route& r) { r.channelIn = 3; }), offline});
    // This tick lets the model take in the routes before any test delivers traffic.
    model->tick();
  }

  // Delivers and ticks once, a little later.
  void play(midi::ObjectRef source, const std::vector<std::vector<std::uint32_t>>& messages) {
    // Host time is advanced before the tick, so each call's entries land at a later time than the
    // previous call's and every play is processed in one tick.
    traffic->deliver(source, messages);
    services.advanceHostTime(10'000'000);
    traffic->tick();
  }
  // Precondition: the log is not empty. log().back() is the newest entry, while the table shows
  // the newest at row 0.
  std::int64_t newestID() const { return model->log().back().id; }
};

// Each message is one word: a note-on status for the channel (channel 1 gives 0x90, channel 3
// gives 0x92), a key starting at 40 and cycling every 40 messages, and velocity 100.
std::vector<std::vector<std::uint32_t>> notes(int count, int channel = 1) {
  std::vector<std::vector<std::uint32_t>> messages;
  for (int i = 0; i < count; ++i) messages.push_back({D::voice(0x90 + channel - 1, 40 + i % 40, 100)});
  return messages;
}

// Texts of the labels under a widget, in creation order.
QStringList texts(const QWidget* root) {
  // findChildren searches at every depth, so labels nested inside child widgets are included.
  QStringList found;
  for (const QLabel* label : root->findChildren<QLabel*>()) found << label->text();
  return found;
}

std::vector<std::int64_t> shownIDs(const LogTableModel& rows) {
  std::vector<std::int64_t> ids;
  // Dereferences the optional ID, so every row is expected to map to an entry.
  for (int row = 0; row < rows.rowCount(); ++row) ids.push_back(*rows.entryIDAt(row));
  return ids;
}

// Comparing this with shownIDs checks that the table shows the model's filtered entries in the
// same order.
std::vector<std::int64_t> filteredIDs(const AppModel& model) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : model.filteredEntries()) ids.push_back(entry.id);
  return ids;
}

}  // namespace

TEST(FilterBarWidget, ChipsCountTheWholeLogAndSelectOneGroupAtATime) {
  Studio s;
  FilterBar bar(*s.model);
  // Seven messages: note on, note off, one controller, two 0xF8, one 0xFE, and a two-word packet
  // that the expectations count as the single SysEx. The three one-byte system messages make up
  // "Clock & System".
  s.play(s.keys, {{D::voice(0x90, 60, 100)}, {D::voice(0x80, 60, 0)}, {D::voice(0xB0, 7, 90)}, {D::system(0xF8)},
                  {D::system(0xF8)}, {D::system(0xFE)}, {0x30047E7Fu, 0x06010000u}});
  const std::vector<std::pair<QString, qint64>> expected = {{"All", 7},     {"Notes", 2},   {"Control", 1},
                                                            {"Pitch Bend", 0}, {"Aftertouch", 0}, {"Program", 0},
                                                            {"SysEx", 1},  {"Clock & System", 3}};
  // Checks all eight chips, in order, against both label and count; `when` names the phase in
  // failure messages.
  auto checkCounts = [&](const char* when) {
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(bar.chip(i)->label(), expected[static_cast<std::size_t>(i)].first) << when;
      EXPECT_EQ(bar.chip(i)->count(), expected[static_cast<std::size_t>(i)].second) << when << " " << i;
    }
  };
  checkCounts("plain");
  // Hiding the clock or searching never changes a count.
  QTest::mouseClick(bar.hideClockBox(), Qt::LeftButton, {}, QPoint(4, bar.hideClockBox()->height() / 2));
  EXPECT_TRUE(s.model->hideClock());
  s.model->setMonitorSearch("note");
  checkCounts("hide clock and search");
  // Clears the search so that the chip clicks below start from an unfiltered view.
  s.model->setMonitorSearch("");

  // The chip to click, and the model filter expected after the click.
  struct Click {
    int chip;
    std::optional<MessageGroup> filter;
  };
  // Clicking Notes turns it on, clicking it again turns it off, clicking it once more turns it on
  // again; Control then replaces Notes, All clears the filter, and chip 7 selects system.
  for (const Click& click : {Click{1, MessageGroup::notes}, Click{1, std::nullopt}, Click{1, MessageGroup::notes},
                             Click{2, MessageGroup::control}, Click{0, std::nullopt}, Click{7, MessageGroup::system}}) {
    QTest::mouseClick(bar.chip(click.chip), Qt::LeftButton);
    EXPECT_EQ(s.model->monitorFilter(), click.filter) << click.chip;
    for (int i = 0; i < 8; ++i) {
      // Chip 1 + the group's enum value is the chip for that group (Notes is chip 1, Control chip
      // 2, system chip 7), and with no filter only All, chip 0, is on. Exactly one chip is on at a
      // time.
      const bool on = click.filter ? i == 1 + static_cast<int>(*click.filter) : i == 0;
      EXPECT_EQ(bar.chip(i)->isOn(), on) << click.chip << " chip " << i;
    }
  }
}

// A filter bar alone at the top of a window `width` wide, shown.
FilterBar* showBar(QWidget& window, AppModel& model, int width) {
  // Zero margins let the bar span the full window width, so the window width sets how many chips
  // fit.
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new FilterBar(model);
  layout->addWidget(bar);
  // The stretch keeps the bar at its natural height at the top instead of letting it grow to fill
  // the 200-pixel window.
  layout->addStretch(1);
  window.resize(width, 200);
  window.show();
  return bar;
}

// Shown with every chip fitting, then narrowed: the chevrons appear at once, laid out
// with their icons, beside the row rather than over a blank gap; widened, they go.
TEST(FilterBarWidget, ChevronsAppearWhenTheBarFirstNarrows) {
  Studio s;
  QWidget window;
  // At 1400 wide every chip fits, so the paging buttons start out hidden.
  FilterBar* bar = showBar(window, *s.model, 1400);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Lets the first layout pass settle before the hidden state is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar->pagingButtons()->isVisible());

  window.resize(600, 200);
  // The wait gives the resize and the relayout time to run before the chevrons are inspected.
  QTest::qWait(50);
  // hiddenAfter reports chips lying past the row's right edge; that is the condition for showing
  // the chevrons.
  ASSERT_TRUE(bar->chipScroll().hiddenAfter());
  ASSERT_TRUE(bar->pagingButtons()->isVisible());
  for (QToolButton* button : {bar->earlierButton(), bar->moreButton()}) {
    EXPECT_TRUE(button->isVisible());
    // The size of the toolbar's buttons.
    EXPECT_GE(button->width(), 32);
    EXPECT_GE(button->height(), 28);
    auto* glass = qobject_cast<GlassButton*>(button);
    ASSERT_NE(glass, nullptr);
    EXPECT_FALSE(glass->symbol().isEmpty());
    // The button's rectangle in bar coordinates must lie inside the bar, so that no chevron is
    // clipped or placed off the bar.
    const QRect inBar(button->mapTo(bar, QPoint(0, 0)), button->size());
    EXPECT_TRUE(bar->rect().contains(inBar)) << inBar.x() << "," << inBar.y();
  }
  // The chip scroller ends where the paging buttons begin, so the two sit side by side and never
  // overlap.
  EXPECT_LE(static_cast<QWidget*>(bar->scroller())->geometry().right(), bar->pagingButtons()->geometry().left());
  // At the start of the row there is nothing earlier to page to, but there are chips further on.
  EXPECT_FALSE(bar->earlierButton()->isEnabled());
  EXPECT_TRUE(bar->moreButton()->isEnabled());

  window.resize(1400, 200);
  QTest::qWait(50);
  EXPECT_FALSE(bar->pagingButtons()->isVisible());
}

// The chips the row shows, each whole: a chip that an edge would cut isn't shown at all.
// Returns the indexes of the chips shown; adds a failure for each one cut.
std::vector<int> shownChips(FilterBar& bar) {
  QWidget* viewport = bar.scroller()->viewport();
  // An empty mask means no mask is set, so the whole viewport counts as visible.
  const QRegion mask = viewport->mask().isEmpty() ? QRegion(viewport->rect()) : viewport->mask();
  const QRegion inView = mask & viewport->rect();
  std::vector<int> shown;
  for (int i = 0; i < 8; ++i) {
    FilterChip* chip = bar.chip(i);
    const QRect rect(chip->mapTo(viewport, QPoint(0, 0)), chip->size());
    // Only the part of the chip inside the viewport and inside the mask counts as visible.
    const QRegion visible = inView & rect;
    // A chip entirely out of view is skipped. A partly visible chip fails the expectation below
    // but still counts as shown.
    if (visible.isEmpty()) continue;
    EXPECT_EQ(visible, QRegion(rect)) << chip->label().toStdString() << " is cut at " << visible.boundingRect().x()
                                      << "+" << visible.boundingRect().width() << " of " << rect.x() << "+"
                                      << rect.width();
    shown.push_back(i);
  }
  return shown;
}

// However wide the bar, no chip's word is cut, and paging starts the row with a whole chip.
TEST(FilterBarWidget, ChipsShowWholeOrNotAtAll) {
  Studio s;
  QWidget window;
  // The Monitor page as the window opens on a 1366 x 768 screen.
  FilterBar* bar = showBar(window, *s.model, 784);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The widths run 1100, 1063 and so on down in steps of 37. The last width is 434 (1100 − 18 ×
  // 37), because the next step would drop below 420.
  for (int width = 1100; width >= 420; width -= 37) {
    SCOPED_TRACE(width);
    window.resize(width, 200);
    QTest::qWait(20);
    // At every width at least one chip is whole in view, and shownChips has already failed on any
    // chip that was cut.
    EXPECT_FALSE(shownChips(*bar).empty());
  }
  window.resize(600, 200);
  QTest::qWait(50);
  ASSERT_TRUE(bar->chipScroll().hiddenAfter());
  // Pages forward at most three times and stops early once nothing lies past the right edge.
  for (int page = 0; page < 3; ++page) {
    bar->page(+1);
    QTest::qWait(600);  // the paging animation
    const std::vector<int> shown = shownChips(*bar);
    ASSERT_FALSE(shown.empty());
    if (!bar->chipScroll().hiddenAfter()) break;  // the row's end: its first chip may be left out
    // After a page, the first whole chip starts exactly at the viewport's left edge, so no sliver
    // of the chip before it shows.
    EXPECT_EQ(bar->chip(shown.front())->mapTo(bar->scroller()->viewport(), QPoint(0, 0)).x(), 0) << page;
  }
}

TEST(MonitorViewWidget, SearchFiltersTheRowsAsTheModelDoesAndTheSubtitleCounts) {
  Studio s;
  MonitorView view(*s.model);
  QSignalSpy subtitles(&view, &MonitorView::subtitleChanged);
  // Three channel-1 notes from the keyboard go to Synth; the drum pad adds a controller and a
  // clock that are not routed, which makes five in all.
  s.play(s.keys, notes(3));
  s.play(s.drums, {{D::voice(0xB0, 74, 64)}, {D::system(0xF8)}});
  EXPECT_EQ(view.subtitle(), "5 messages");
  ASSERT_FALSE(subtitles.isEmpty());
  EXPECT_EQ(subtitles.last().at(0).toString(), "5 messages");

  struct Search {
    const char* typed;
    int shown;
    const char* subtitle;
  };
  // "drum" matches the two drum pad messages, and "synth" matches the three keyboard notes routed
  // to Synth. The padded "  BRIGHT " still matches exactly one message, and the empty search
  // restores all five.
  for (const Search& search : {Search{"drum", 2, "2 of 5 messages"}, Search{"  BRIGHT ", 1, "1 of 5 messages"},
                               Search{"synth", 3, "3 of 5 messages"}, Search{"", 5, "5 messages"}}) {
    view.searchField()->setText(QString::fromUtf8(search.typed));
    // The model keeps the search text exactly as typed, surrounding blanks included.
    EXPECT_EQ(s.model->monitorSearch(), search.typed);
    EXPECT_EQ(view.rows()->rowCount(), search.shown) << search.typed;
    // Row count and row order must both agree with the model's own filtering.
    EXPECT_EQ(shownIDs(*view.rows()), filteredIDs(*s.model)) << search.typed;
    EXPECT_EQ(view.subtitle(), search.subtitle) << search.typed;
  }
  // The model's search text reaches the field too.
  s.model->setMonitorSearch("clock");
  // The subtitle counts 1 of 5, the drum pad's clock.
  EXPECT_EQ(view.searchField()->text(), "clock");
  EXPECT_EQ(view.subtitle(), "1 of 5 messages");
}

TEST(MonitorViewWidget, PlaceholdersInTheirOrderWithTheirTextsAndActions) {
  Studio s;
  MonitorView view(*s.model);
  // Each lambda returns an empty value when no placeholder widget exists, so the checks also hold
  // while rows are shown.
  auto description = [&] { return view.placeholderWidget() ? view.placeholderWidget()->description() : QString(); };
  auto title = [&] { return view.placeholderWidget() ? view.placeholderWidget()->title() : QString(); };
  auto action = [&]() -> QPushButton* {
    return view.placeholderWidget() ? view.placeholderWidget()->findChild<QPushButton*>() : nullptr;
  };

  // An empty log gives the waiting placeholder, with no action button, and Clear and Export
  // disabled.
  EXPECT_EQ(view.placeholder(), LogPlaceholder::waiting);
  EXPECT_EQ(title(), "Waiting for MIDI\u2026");
  EXPECT_EQ(description(), "Play something on an enabled input. Other apps can send to \u201CKorvane In\u201D too.");
  EXPECT_EQ(action(), nullptr);
  EXPECT_EQ(view.subtitle(), "0 messages");
  EXPECT_FALSE(view.clearButton()->isEnabled());
  EXPECT_FALSE(view.exportButton()->isEnabled());
  // The waiting text quotes the destination's name as it is now.
  s.preferences.setValue(Preferences::virtualDestinationNameKey, QStringLiteral("Studio In"));
  EXPECT_EQ(description(), "Play something on an enabled input. Other apps can send to \u201CStudio In\u201D too.");

  // Pausing replaces the waiting placeholder even though the log is empty, and adds a Resume
  // action.
  s.model->setMonitorPaused(true);
  EXPECT_EQ(title(), "Monitor Paused");
  EXPECT_EQ(description(), "Incoming messages aren't being logged. Routes keep running.");
  ASSERT_NE(action(), nullptr);
  EXPECT_EQ(action()->text(), "Resume");
  QTest::mouseClick(action(), Qt::LeftButton);
  // Resuming with the log still empty returns to the waiting placeholder.
  EXPECT_FALSE(s.model->monitorPaused());
  EXPECT_EQ(view.placeholder(), LogPlaceholder::waiting);

  // Two clocks and a note; with no filter on, rows are shown and the placeholder goes away.
  s.play(s.keys, {{D::system(0xF8)}, {D::system(0xF8)}, {D::voice(0x90, 60, 1)}});
  EXPECT_EQ(view.placeholder(), LogPlaceholder::none);
  EXPECT_TRUE(view.clearButton()->isEnabled());

  // Blanks only still count as a search: no results, not "No Matching Messages".
  s.model->setMonitorFilter(MessageGroup::sysex);
  // A SysEx filter plus hidden clock already hides all three entries, and the blank search then
  // takes precedence over the filter placeholder.
  s.model->setHideClock(true);
  s.model->setMonitorSearch("   ");
  EXPECT_EQ(view.placeholder(), LogPlaceholder::noSearchResults);
  EXPECT_EQ(action(), nullptr);
  // The subtitle's total is the whole log, 3, while 0 of them pass.
  EXPECT_EQ(view.subtitle(), "0 of 3 messages");
  // Clear and Export look at the whole log.
  EXPECT_TRUE(view.clearButton()->isEnabled());
  EXPECT_TRUE(view.exportButton()->isEnabled());

  // With the search empty, the same filters now give the filter placeholder, whose text counts the
  // whole log.
  s.model->setMonitorSearch("");
  EXPECT_EQ(title(), "No Matching Messages");
  EXPECT_EQ(description(), "The current filters hide all 3 messages.");
  ASSERT_NE(action(), nullptr);
  EXPECT_EQ(action()->text(), "Show All");
  // Show All clears both the group filter and hide clock, not just one of them.
  QTest::mouseClick(action(), Qt::LeftButton);
  EXPECT_EQ(s.model->monitorFilter(), std::nullopt);
  EXPECT_FALSE(s.model->hideClock());
  EXPECT_EQ(view.placeholder(), LogPlaceholder::none);

  // Clearing while a filter hides everything brings back the waiting text.
  s.model->setMonitorFilter(MessageGroup::sysex);
  // After Clear the log is empty, so the waiting placeholder wins over the filter placeholder even
  // though the SysEx filter stays on.
  QTest::mouseClick(view.clearButton(), Qt::LeftButton);
  EXPECT_EQ(view.placeholder(), LogPlaceholder::waiting);
  EXPECT_EQ(view.subtitle(), "0 messages");
}

// The save dialog starts in the documents folder (else home), never the working folder,
// and then where the user last saved during the session.
TEST(MonitorViewWidget, ExportStartsInDocumentsThenTheLastFolderUsed) {
  QTemporaryDir documents, home, chosen;
  // Arguments are the last folder, documents and home: an empty last folder falls back to
  // documents, and missing documents fall back to home.
  EXPECT_EQ(exportStartFolder({}, documents.path(), home.path()), documents.path());
  EXPECT_EQ(exportStartFolder({}, documents.filePath(QStringLiteral("missing")), home.path()), home.path());
  // An existing last folder wins; one that no longer exists falls back to documents, not home.
  EXPECT_EQ(exportStartFolder(chosen.path(), documents.path(), home.path()), chosen.path());
  EXPECT_EQ(exportStartFolder(chosen.filePath(QStringLiteral("gone")), documents.path(), home.path()),
            documents.path());

  Studio s;
  MonitorView view(*s.model);
  view.show();
  s.play(s.keys, notes(2));
  view.exportAction();
  auto* dialog = qobject_cast<QFileDialog*>(view.exportDialog());
  ASSERT_NE(dialog, nullptr);
  // Before any save in this session, the no-argument start folder is where the dialog opens, and
  // it is checked against the working folder too.
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(exportStartFolder()).absolutePath());
  EXPECT_NE(dialog->directory().absolutePath(), QDir::currentPath());
  // Emitting fileSelected stands in for the user's choice without driving the dialog; the write it
  // triggers records the chosen folder.
  emit dialog->fileSelected(chosen.filePath(QStringLiteral("log.csv")));
  dialog->close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(QFile::exists(chosen.filePath(QStringLiteral("log.csv"))));
  // The second export must wait until the first dialog has been released, or exportDialog would
  // still return the old one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.exportDialog() == nullptr; }));
  view.exportAction();
  dialog = qobject_cast<QFileDialog*>(view.exportDialog());
  ASSERT_NE(dialog, nullptr);
  // The second dialog opens where the first file was saved.
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(chosen.path()).absolutePath());
  dialog->close();
}

TEST(MonitorViewWidget, AFailedExportWriteIsShownToTheUser) {
  Studio s;
  MonitorView view(*s.model);
  view.show();
  s.play(s.keys, notes(2));
  QTemporaryDir folder;
  const QString good = folder.filePath(QStringLiteral("log.csv"));
  view.exportAction();
  ASSERT_NE(view.exportDialog(), nullptr);
  s.play(s.keys, notes(1));  // arrives while the dialog is open: not in the file
  EXPECT_TRUE(view.writeExport(good));
  QFile written(good);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Header plus the two notes gives two line feeds; if the note sent while the dialog was open had
  // been included, there would be three.
  EXPECT_EQ(written.readAll().count('\n'), 2);  // the header and two lines, no final line feed
  // A successful write leaves no error box behind.
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("exportError")), nullptr);

  // A path under folders that don't exist fails, writeExport returns false, and a QMessageBox
  // named exportError is left as the view's child.
  EXPECT_FALSE(view.writeExport(folder.filePath(QStringLiteral("no/such/folder/log.csv"))));
  auto* error = view.findChild<QMessageBox*>(QStringLiteral("exportError"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->text().contains(QStringLiteral("no/such/folder/log.csv")));
  EXPECT_FALSE(error->informativeText().isEmpty());
}

TEST(MonitorViewWidget, AnExportOntoAFullDiskKeepsTheEarlierFileAndSaysWhy) {
  korvane::testing::SmallFileSystem disk;
  // Skips the test on systems where a small file system can't be set up.
  KORVANE_SKIP_WITHOUT(disk);
  Studio s;
  MonitorView view(*s.model);
  view.show();
  s.play(s.keys, notes(2));
  const QString path = disk.filePath(QStringLiteral("log.csv"));
  view.exportAction();
  // The first write succeeds, and its bytes are kept for comparison with the file after the failed
  // write.
  ASSERT_TRUE(view.writeExport(path));
  QFile earlier(path);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  const QByteArray good = earlier.readAll();
  earlier.close();
  disk.fill();
  // Writing to the same path on a full disk fails; the box's informative text opens with the
  // system's reason.
  EXPECT_FALSE(view.writeExport(path));
  auto* error = view.findChild<QMessageBox*>(QStringLiteral("exportError"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->informativeText().startsWith(QStringLiteral("No space left on device. ")))
      << error->informativeText().toStdString();
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  // The earlier file is byte-for-byte unchanged, so a failed write never truncates or replaces it.
  EXPECT_EQ(earlier.readAll(), good);
}

TEST(MonitorInspectorWidget, DecodedFieldsRawBytesAndRoutesWithTheirDeliveryStates) {
  Studio s;
  MonitorInspector inspector(*s.model);
  // With nothing selected, the inspector shows only the prompt.
  EXPECT_TRUE(texts(&inspector).contains("Select a message in the log to see it decoded."));

  // The channel picks the one route a note takes, together with the delivery case, output name and
  // subtitle prefix expected for that route.
  struct Routed {
    int channel;
    Case delivery;
    const char* output;
    const char* label;  // the delivery label, before " · " and the detail
  };
  // Channel 3 goes into the bus: awaiting until the echo comes back.
  for (const Routed& routed : {Routed{1, Case::accepted, "Synth", "Sent"},
                               Routed{2, Case::failed, "Broken Interface", "Failed (error "},
                               Routed{3, Case::awaitingBus, "Midi Through Port-0", "Checking the bus\u2026"},
                               Routed{4, Case::offline, "BT Keys", "Not sent: offline"}}) {
    // 0x90 + channel − 1 is a note-on on that channel, so exactly one of the four routes passes
    // it.
    s.play(s.keys, {{D::voice(0x90 + routed.channel - 1, 60, 100)}});
    const auto& entry = *s.model->log().entryWithID(s.newestID());
    s.model->setSelectedEntryID(entry.id);
    ASSERT_EQ(entry.routedTo.size(), 1u) << routed.channel;
    EXPECT_EQ(entry.routedTo[0].delivery.kind, routed.delivery);
    // The first route hit's row is named routeHit0, and its tooltip is the full delivery
    // explanation.
    QWidget* row = inspector.findChild<QWidget*>(QStringLiteral("routeHit0"));
    ASSERT_NE(row, nullptr) << routed.channel;
    EXPECT_EQ(row->toolTip(), deliveryExplanation(entry.routedTo[0].delivery));
    const QStringList rowTexts = texts(row);
    EXPECT_TRUE(rowTexts.contains(routed.output)) << rowTexts.join('|').toStdString();
    auto* subtitle = row->findChild<QLabel*>(QStringLiteral("hitSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // The subtitle is the delivery label, then " · ", then a detail.
    EXPECT_TRUE(subtitle->text().startsWith(QString::fromUtf8(routed.label))) << subtitle->text().toStdString();
    EXPECT_TRUE(subtitle->text().contains(QStringLiteral(" \u00B7 ")));
  }
  // The bus echoes the copy: the same entry now says seen, without a new selection.
  const std::int64_t awaited = s.newestID() - 1;
  s.model->setSelectedEntryID(awaited);
  // Releases the bus's echo, then advances time and ticks so the model matches the echo to the
  // awaiting entry.
  s.services.deliverPending();
  s.services.advanceHostTime(10'000'000);
  s.traffic->tick();
  // Only the label before " · " is compared, since the detail varies.
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("hitSubtitle"))->text().section(QStringLiteral(" \u00B7 "), 0, 0),
            "Seen on bus");
  // Not seen: the next copy never comes back before the deadline.
  s.play(s.keys, {{D::voice(0x92, 61, 100)}});
  s.model->setSelectedEntryID(s.newestID());
  // Dropping the sent copy means the bus never echoes it; advancing 400,000,000 host-time units
  // before the tick passes the wait.
  s.services.clearSent();
  s.services.advanceHostTime(400'000'000);
  s.traffic->tick();
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("hitSubtitle"))->text().section(QStringLiteral(" \u00B7 "), 0, 0),
            "Not seen on bus");

  // A clock from the drum pad: no channel, its status byte, not routed, no meter.
  s.play(s.drums, {{D::system(0xF8)}});
  s.model->setSelectedEntryID(s.newestID());
  // A clock has no channel, so the channel field shows an em dash and its status is given in hex.
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("infoChannel"))->text(), "\u2014");
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("infoStatus"))->text(), "0xF8");
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("infoSource"))->text(), "Drum Pad");
  auto* notRouted = inspector.findChild<QLabel*>(QStringLiteral("notRouted"));
  ASSERT_NE(notRouted, nullptr);
  EXPECT_EQ(notRouted->text(), "Not routed");
  EXPECT_EQ(notRouted->toolTip(), "No enabled route from Drum Pad passes this message type and channel.");
  // No meter widget exists for a message without a value to meter.
  EXPECT_EQ(inspector.findChild<QWidget*>(QStringLiteral("meter")), nullptr);

  // A note on channel 1: headline, meter and raw bytes.
  s.play(s.keys, {{D::voice(0x90, 60, 100)}});
  s.model->setSelectedEntryID(s.newestID());
  // Key 60 shows as C4 and velocity 100 fills the meter as 100 / 127; the raw bytes are uppercase
  // hex separated by spaces, with 60 as 3C and 100 as 64.
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("headlineValue"))->text(), "C4");
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("infoChannel"))->text(), "1");
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("meterValue"))->text(), "100 / 127");
  EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("rawBytes"))->text(), "90 3C 64");

  // SysEx of 600 bytes: the first 512 and " …".
  std::vector<std::vector<std::uint32_t>> sysex;
  // 100 packets × 6 bytes gives 600 SysEx bytes, more than the 512 the raw field shows.
  for (int i = 0; i < 100; ++i) {  // 6 data bytes per packet: start, continue..., end
    const std::uint32_t status = i == 0 ? 0x1u : i == 99 ? 0x3u : 0x2u;
    // Each packet's first word holds the start, continue or end status, the count 6 and two data
    // bytes; the second word holds four more.
    sysex.push_back({0x30000000u | status << 20 | 6u << 16 | 0x0102u, 0x03040506u});
  }
  s.play(s.keys, sysex);
  s.model->setSelectedEntryID(s.newestID());
  const QString raw = inspector.findChild<QLabel*>(QStringLiteral("rawBytes"))->text();
  ASSERT_EQ(s.model->log().back().kind, MessageKind::sysex);
  EXPECT_GT(s.model->log().back().bytes.size(), 512u);
  EXPECT_TRUE(raw.endsWith(QStringLiteral(" \u2026")));
  // 512 shown bytes have 511 gaps between them, plus one space before the ellipsis, which makes
  // 512 spaces.
  EXPECT_EQ(raw.count(QLatin1Char(' ')), 512);  // 511 between the bytes, one before the ellipsis

  // The selection gone from the log: the prompt again, channel activity still shown.
  s.model->clearLog();
  EXPECT_FALSE(inspector.shownEntry());
  EXPECT_TRUE(texts(&inspector).contains("Select a message in the log to see it decoded."));
  // Notes went out on channels 1 to 4 earlier in this test, so those cells stay active after the
  // clear while channel 5 stays idle.
  EXPECT_TRUE(inspector.channelGrid()->isActive(1));
  EXPECT_TRUE(inspector.channelGrid()->isActive(4));
  EXPECT_FALSE(inspector.channelGrid()->isActive(5));
  EXPECT_EQ(inspector.channelGrid()->cellAccessibleName(1), "Channel 1, active");
  EXPECT_EQ(inspector.channelGrid()->cellAccessibleName(5), "Channel 5, idle");
}

TEST(MonitorSidebarWidget, InputsWithSwitchesAndLightsOutputsWithKindTexts) {
  Studio s;
  MonitorSidebar sidebar(*s.model);
  std::map<QString, QString> inputKinds;
  // Rows are keyed by full name; besides the added devices, the bus's source and the app's own
  // virtual input also appear as inputs.
  for (const auto& row : sidebar.inputRows()) inputKinds[row.label->nameLabel()->fullText()] = row.label->detailLabel()->text();
  EXPECT_EQ(inputKinds["Keystation 49"], "USB");
  EXPECT_EQ(inputKinds["Drum Pad"], "Bluetooth");
  EXPECT_EQ(inputKinds["Midi Through Port-0"], "Virtual \u00B7 Loopback");
  EXPECT_EQ(inputKinds["Korvane In"], "Virtual \u00B7 this app");
  std::map<QString, QString> outputKinds;
  for (const PortLabel* label : sidebar.outputLabels()) outputKinds[label->nameLabel()->fullText()] = label->detailLabel()->text();
  EXPECT_EQ(outputKinds["Synth"], "USB");
  EXPECT_EQ(outputKinds["Korvane Out"], "Virtual \u00B7 this app");

  // Returns a copy of the row with that unique ID. If none matches, it adds a failure and returns
  // the first row so the test can go on, which needs at least one input row.
  const auto rowOf = [&](std::int32_t id) {
    for (const auto& row : sidebar.inputRows()) {
      if (row.uniqueID == id) return row;
    }
    ADD_FAILURE() << id;
    return sidebar.inputRows().front();
  };
  EXPECT_EQ(rowOf(1001).monitored->toolTip(), "Show messages from this input in the log");
  EXPECT_EQ(rowOf(1001).monitored->accessibleName(), "Monitor Keystation 49");

  // Switching the keyboard off: unchecked, dimmed, kept out of the log; its light still follows.
  s.model->setMonitorDisabledInputs({1002});
  rowOf(1001).monitored->click();
  EXPECT_EQ(s.model->monitorDisabledInputs(), (UniqueIDSet{1001, 1002}));
  EXPECT_FALSE(rowOf(1001).monitored->isChecked());
  EXPECT_TRUE(rowOf(1001).label->isDimmed());
  // Notes from a switched-off input are not logged, yet its light still turns on; the drum pad
  // sent nothing, so its light stays off.
  s.play(s.keys, notes(2));
  EXPECT_TRUE(s.model->log().empty());
  EXPECT_TRUE(rowOf(1001).light->isActive());
  EXPECT_FALSE(rowOf(1002).light->isActive());
  // After 300,000,000 host-time units and a tick, the keyboard's light turns off.
  s.services.advanceHostTime(300'000'000);
  s.traffic->tick();
  EXPECT_FALSE(rowOf(1001).light->isActive());
  // On again removes only its own id.
  rowOf(1001).monitored->click();
  // Only 1001 is removed; the drum pad stays disabled.
  EXPECT_EQ(s.model->monitorDisabledInputs(), (UniqueIDSet{1002}));
  EXPECT_TRUE(rowOf(1001).monitored->isChecked());
  EXPECT_FALSE(rowOf(1001).label->isDimmed());
}

TEST(LogTableWidget, AFullLogTakesTicksAsInsertsAndEvictionsWithoutAReset) {
  Studio s;
  // Capacity 100 and exactly 100 notes, so every later note evicts one old entry.
  s.model->setLogCapacity(100);
  MonitorView view(*s.model);
  s.play(s.keys, notes(100));
  ASSERT_EQ(s.model->log().size(), 100u);
  LogTableModel& rows = *view.rows();
  // The spies are attached after the log is full, so they count only the three ticks below.
  QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
  for (int tick = 0; tick < 3; ++tick) {
    // 30 notes into a full log means 30 inserts and 30 evictions, while the row count stays at
    // 100.
    s.play(s.keys, notes(30));
    EXPECT_EQ(rows.rowCount(), 100);
    EXPECT_EQ(shownIDs(rows), filteredIDs(*s.model)) << tick;
  }
  EXPECT_EQ(resets.count(), 0);
  // One insert and one removal per tick, not one per message, and never a reset.
  ASSERT_EQ(inserted.count(), 3);
  ASSERT_EQ(removed.count(), 3);
  // The second and third arguments are the first and last rows: the 30 new entries go in at rows 0
  // to 29 because the newest come first.
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
  EXPECT_EQ(inserted.at(0).at(2).toInt(), 29);
  // Rows 70 to 99 are the 30 oldest as numbered in the 100-row table, at its bottom.
  EXPECT_EQ(removed.at(0).at(1).toInt(), 70);
  EXPECT_EQ(removed.at(0).at(2).toInt(), 99);
  EXPECT_EQ(view.subtitle(), "100 messages");

  // With a filter on, only the passing entries come and go.
  s.model->setMonitorFilter(MessageGroup::control);
  s.play(s.keys, {{D::voice(0xB0, 1, 2)}, {D::voice(0x90, 1, 2)}});
  EXPECT_EQ(shownIDs(rows), filteredIDs(*s.model));
  EXPECT_EQ(view.subtitle(), "1 of 100 messages");
}

TEST(LogTableWidget, CellsOfRealTraffic) {
  Studio s;
  MonitorView view(*s.model);
  // Five messages, shown newest first, so row 0 is the channel-2 note delivered last.
  s.play(s.keys, {{D::voice(0x90, 60, 100)}, {D::voice(0xC4, 5, 0)}, {D::voice(0xE0, 0, 64)}, {D::system(0xF8)},
                  {D::voice(0x91, 62, 90)}});
  const LogTableModel& rows = *view.rows();
  // Reads the display text of one cell.
  auto cell = [&](int row, LogColumn column) { return rows.data(rows.index(row, static_cast<int>(column))).toString(); };
  struct Row {
    int row;
    const char* channel;
    const char* type;
    const char* value;
    const char* routedTo;
    const char* raw;
  };
  // Newest first.
  for (const Row& r : {Row{0, "2", "Note On", "90", "Broken Interface", "91 3E 5A"},
                       Row{1, "\u2014", "Clock", "\u2014", "\u2014", "F8"},
                       Row{2, "1", "Pitch Bend", "\u2014", "Synth", "E0 00 40"},
                       Row{3, "5", "Program", "5", "\u2014", "C4 05"},
                       Row{4, "1", "Note On", "100", "Synth", "90 3C 64"}}) {
    EXPECT_EQ(cell(r.row, LogColumn::source), "Keystation 49") << r.row;
    EXPECT_EQ(cell(r.row, LogColumn::channel), r.channel) << r.row;
    EXPECT_EQ(cell(r.row, LogColumn::type), r.type) << r.row;
    EXPECT_EQ(cell(r.row, LogColumn::value), r.value) << r.row;
    EXPECT_EQ(cell(r.row, LogColumn::routedTo), r.routedTo) << r.row;
    EXPECT_EQ(cell(r.row, LogColumn::raw), r.raw) << r.row;
  }
  // The tooltip joins the output, the delivery label with its error code, and the detail of the
  // newest entry, which is row 0's entry.
  EXPECT_EQ(rows.data(rows.index(0, static_cast<int>(LogColumn::routedTo)), Qt::ToolTipRole).toString(),
            "Broken Interface: Failed (error " + QString::number(midi::status::sendFailed) + ") \u00B7 " +
                QString::fromStdString(s.model->log().back().routedTo[0].detail.str()));
}

TEST(LogTableWidget, TheSelectionStaysWhileAFilterHidesItAndComesBack) {
  Studio s;
  MonitorView view(*s.model);
  MonitorInspector inspector(*s.model);
  view.resize(900, 500);
  view.show();
  s.play(s.keys, {{D::voice(0x90, 60, 100)}, {D::voice(0xB0, 7, 1)}, {D::voice(0x90, 62, 100)}});
  // With the newest first, row 1 of the three is the controller.
  view.table()->selectRow(1);  // the controller
  const auto chosen = s.model->selectedEntryID();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(s.model->log().entryWithID(*chosen)->kind, MessageKind::controlChange);
  // The notes filter hides the selected controller, yet the selection and the inspector keep it
  // through another tick.
  s.model->setMonitorFilter(MessageGroup::notes);
  s.play(s.keys, notes(2));
  EXPECT_EQ(s.model->selectedEntryID(), chosen);
  EXPECT_EQ(inspector.shownEntry()->id, *chosen);
  // Removing the filter shows the entry again, and the table reselects its row.
  s.model->setMonitorFilter(std::nullopt);
  EXPECT_EQ(s.model->selectedEntryID(), chosen);
  const auto selected = view.table()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  // The single selected row maps back to the entry that was kept.
  EXPECT_EQ(view.rows()->entryIDAt(selected.front().row()), chosen);
}
