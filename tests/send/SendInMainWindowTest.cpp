// The Send screen in the main window: its panes, the subtitle in the title, the All
// Notes Off toolbar button, and the computer keyboard playing only while Send is shown.
#include <QTest>
#include <QToolBar>

#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "components/Styles.h"
#include "send/KeyboardCapture.h"
#include "send/SendView.h"
#include "tests/send/SendFixture.h"

namespace korvane::send::testing {
namespace {

// Builds the whole app over a simulated service holding only the synth, then checks the Send
// screen's title, toolbar button and key capture as the mode goes from Monitor to Send and back.
TEST(SendInMainWindow, PanesTitleToolbarAndKeysFollowTheMode) {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices services;
  const midi::ObjectRef synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  Preferences preferences(dir.filePath("prefs.ini"));
  KorvaneApp::Options options;
  options.stateFolder = dir.filePath("state");
  options.model = AppModel::Options{false, false, {}};
  options.connectToPortal = false;
  options.useTray = false;
  auto app = std::make_unique<KorvaneApp>(services, preferences, options);
  app->launch();
  MainWindow& window = app->mainWindow();
  window.activateWindow();
  // Key events go to the window, so it must be active before any are sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  AppModel& model = app->model();
  model.setKeyboardBaseNote(48);

  // In Monitor mode the letter keys play nothing.
  SendFixture::key(window, QEvent::KeyPress, Qt::Key_A);
  SendFixture::key(window, QEvent::KeyRelease, Qt::Key_A);
  // Nothing reaches the synth, although a base note is set and A has a note offset.
  EXPECT_TRUE(services.sentTo(synth).empty());

  model.setMode(AppMode::send);
  QCoreApplication::processEvents();
  auto* view = qobject_cast<SendView*>(window.currentModeDetail());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("Ch 1 \u00B7 Vel 100"))) << window.windowTitle().toStdString();
  EXPECT_TRUE(view->allNotesOffButton()->isVisible());
  SendFixture::key(window, QEvent::KeyPress, Qt::Key_A);
  // A is offset 0 from base note 48 (0x30), sent at velocity 100 (0x64), the Vel 100 shown in the
  // title.
  EXPECT_EQ(services.sentTo(synth), (std::vector<std::uint32_t>{0x20903064}));
  SendFixture::key(window, QEvent::KeyRelease, Qt::Key_A);
  // The release adds the second word.
  EXPECT_EQ(services.sentTo(synth).size(), 2u);

  model.setSendDestinationID(std::nullopt);
  EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("No destination")));
  model.setMode(AppMode::monitor);
  QCoreApplication::processEvents();
  // Leaving Send hides the button and uninstalls the key capture, so letters stop playing.
  EXPECT_FALSE(view->allNotesOffButton()->isVisible());
  EXPECT_FALSE(view->capture()->isInstalled());
  app.reset();
}

}  // namespace
}  // namespace korvane::send::testing
