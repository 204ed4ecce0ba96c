// Grabs the screen with the main window in Send mode into PNGs (a by-hand check, not
// a test): held keys from the pointer and from the computer keyboard (real key events
// through xdotool on the window), latch, a timed note, pads, incoming notes, the pad
// editor, the control-change card and the sent log, light and dark, at a width that
// stacks the cards and one that doesn't.
//   send_screenshots <folder> [desktop font size in points]
// Run under Xvfb with a window manager (openbox) and xdotool installed.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "components/Style.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "send/ControlChangeCard.h"
#include "send/PadEditor.h"
#include "send/PadsCard.h"
#include "send/PianoKeyboard.h"
#include "send/SendView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScreenshotTranslation.h"
#include "tests/support/ShellTestSetup.h"

using namespace korvane;

namespace {

void settle(int milliseconds = 250) { korvane::testing::processEventsFor(milliseconds); }

void xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  while (!process.waitForFinished(20)) QCoreApplication::processEvents();
  settle(120);
}

std::uint32_t voice(int status, int data1, int data2) {
  return 0x20000000u | (static_cast<std::uint32_t>(status) << 16) | (static_cast<std::uint32_t>(data1) << 8) |
         static_cast<std::uint32_t>(data2);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const korvane::testing::ScreenshotTranslation translation;
  korvane::testing::setUpShellLikeMain();
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("send-shots");
  QDir().mkpath(folder);
  if (argc > 2) {
    QFont font = QApplication::font();
    font.setPointSizeF(QString::fromLocal8Bit(argv[2]).toDouble());
    QApplication::setFont(font);
  }

  for (const char* appearance : {"light", "dark"}) {
    for (const int width : {1500, 1060}) {
      QTemporaryDir dir;
      midi::SimulatedMIDIServices services;
      const midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
      services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
      services.addAppDestination("Sampler", 2002);
      services.addLoopbackBus("Midi Through Port-0");
      Preferences preferences(dir.filePath("prefs.ini"));
      preferences.setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
      KorvaneApp::Options options;
      options.stateFolder = dir.filePath("state");
      options.connectToPortal = false;
      options.useTray = false;
      KorvaneApp app(services, preferences, options);
      AppModel& model = app.model();
      app.launch();
      MainWindow& window = app.mainWindow();
      window.resize(width, 900);
      window.move(0, 0);
      model.setMode(AppMode::send);
      settle(400);
      xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())});
      auto* view = static_cast<send::SendView*>(window.currentModeDetail());
      const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(QString::fromLatin1(appearance));
      auto shoot = [&](const QString& name) {
        settle();
        window.screen()->grabWindow(0).save(QStringLiteral("%1/%2%3.png").arg(folder, name, suffix));
      };
      shoot(QStringLiteral("idle"));

      // Computer keys held down: A, E and G (C, D♯, G from C3), and the pointer on a key.
      for (const char* key : {"a", "e", "g"}) xdotool({QStringLiteral("keydown"), QString::fromLatin1(key)});
      settle(1500);  // long enough for the server's auto-repeat to run
      auto* keyboard = view->keyboard();
      const QPoint onE5 = keyboard->keys().white[9].rect.center().toPoint() + QPoint(0, 50);
      QTest::mousePress(keyboard, Qt::LeftButton, Qt::NoModifier, onE5);
      shoot(QStringLiteral("held-keys"));
      QTest::mouseRelease(keyboard, Qt::LeftButton, Qt::NoModifier, onE5);
      for (const char* key : {"a", "e", "g"}) xdotool({QStringLiteral("keyup"), QString::fromLatin1(key)});
      shoot(QStringLiteral("released"));

      // Latch: two notes clicked stay on.
      model.setLatch(true);
      for (int index : {2, 4}) {
        const QPoint at = keyboard->keys().white[static_cast<std::size_t>(index)].rect.center().toPoint();
        QTest::mouseClick(keyboard, Qt::LeftButton, Qt::NoModifier, at);
      }
      shoot(QStringLiteral("latch"));
      model.allNotesOff();
      model.setLatch(false);

      // A timed note, and a pad held down, with notes coming in from the keyboard input.
      model.setNoteLength(NoteLength::ms500);
      xdotool({QStringLiteral("key"), QStringLiteral("k")});
      model.setNoteLength(NoteLength::hold);
      auto* pad = view->padsCard()->buttons()[1];
      QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center());
      std::vector<std::uint32_t> storage(64);
      midi::EventListBuilder builder(storage);
      builder.add(services.hostTime(), std::vector<std::uint32_t>{voice(0x90, 53, 90)});
      builder.add(services.hostTime(), std::vector<std::uint32_t>{voice(0x90, 57, 40)});
      services.deliver(keys, builder.list());
      model.tick();
      shoot(QStringLiteral("pad-timed-incoming"));
      QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center());

      // Control changes, sent while dragging.
      model.setCcLive(true);
      for (int value : {70, 80, 96}) view->controlChangeCard()->setValue(value);
      model.setNoteLength(NoteLength::ms250);
      model.setSendChannel(3);
      shoot(QStringLiteral("control-change"));
      view->noteLengthPicker()->showPopup();
      shoot(QStringLiteral("note-lengths"));
      view->noteLengthPicker()->hidePopup();

      view->editPads();
      settle(400);
      if (auto* editor = view->padEditor()) editor->rows()[0].notes->setText(QStringLiteral("C4 E4 G"));
      shoot(QStringLiteral("pad-editor"));
      if (auto* editor = view->padEditor()) editor->accept();
      settle();

    }
  }
  return 0;
}
