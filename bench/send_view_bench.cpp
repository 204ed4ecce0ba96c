// The Send screen on the offscreen platform, through the simulated MIDI service.
//
//   BM_KeyPressToSend      a computer key's press, delivered to the application through
//                          the window system, until its note-on is handed to the MIDI
//                          service (the release happens outside the timing).
//   BM_PointerPressOnKey   the same for a pointer press on a piano key,
//   BM_PointerPressOnPad   and on a pad (a three-note chord).
//   BM_TickRepaint         one tick with 20,000 incoming notes a second (660 per 33 ms
//                          tick) lighting the keyboard, one control change into a full
//                          200-row sent log, and the repaint of the whole window.
//                          The time is the tick and the event loop's turn after it (the
//                          repaint of what changed and the flush of the window surface).
//                          Counters: model_ms (the tick), view_ms (the repaint), log_resets
//                          (times the sent log's rows were rebuilt: 0).
//   BM_PaintWholeScreen    the whole Send screen (detail and inspector) painted into images,
//                          as after a resize (not per tick).
//   BM_PaintKeyboard       the piano keyboard painted whole.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <memory>

#include "bench/WidgetBenchMain.h"
#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "send/PadsCard.h"
#include "send/PianoKeyboard.h"
#include "send/SendSidebar.h"
#include "send/SendView.h"
#include "send/SentLogInspector.h"
#include "send/SentLogModel.h"
#include "tests/monitor/TrafficDriver.h"

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

using namespace korvane;
using namespace korvane::send;
using Clock = std::chrono::steady_clock;
using Traffic = korvane::monitor::testing::TrafficDriver;

namespace {

constexpr int notesPerTick = 660;  // 20,000 a second at a 33 ms tick

struct Rig {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "usb", 1001);
  midi::ObjectRef synth = services.addDeviceDestination("Synth", "usb", 2001);
  Preferences preferences{folder.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<Traffic> traffic;
  QSplitter window;
  SendView* view = nullptr;
  SentLogInspector* inspector = nullptr;
  int step = 0;

  Rig() {
    services.setRecordingSent(false);
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
    model->setSendDestinationID(services.uniqueIDOf(synth));
    traffic = std::make_unique<Traffic>(*model, services);
    window.addWidget(new SendSidebar(*model));
    view = new SendView(*model);
    window.addWidget(view);
    inspector = new SentLogInspector(*model);
    window.addWidget(inspector);
    window.resize(1500, 900);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qWarning("send_view_bench: the window never became active");
    for (int i = 0; i < 200; ++i) model->sendCC();  // a full sent log
    QCoreApplication::processEvents();
  }

  void deliverTick() {
    std::vector<std::vector<std::uint32_t>> messages;
    messages.reserve(notesPerTick);
    for (int i = 0; i < notesPerTick; ++i, ++step) {
      const int note = 48 + (step / 2) % 25;
      messages.push_back({Traffic::voice(step % 2 == 0 ? 0x90 : 0x80, note, step % 2 == 0 ? 1 + step % 127 : 0)});
    }
    // Leave a changing handful sounding, so every tick lights and darkens keys.
    for (int i = 0; i < 4; ++i) messages.push_back({Traffic::voice(0x90, 48 + (step / 7 + i * 5) % 25, 100)});
    traffic->deliver(keys, messages);
  }

  void render() {
    QCoreApplication::processEvents();
    window.repaint();
  }
};

// Made on first use and gone before the application object.
std::unique_ptr<Rig> theRig;
Rig& rig() {
  if (!theRig) theRig = std::make_unique<Rig>();
  return *theRig;
}

void key(QEvent::Type type, Qt::Key code) {
  qt_handleKeyEvent(rig().window.windowHandle(), type, code, Qt::NoModifier, QString(QChar(code).toLower()), false, 1);
}

void BM_KeyPressToSend(benchmark::State& state) {
  Rig& r = rig();
  std::size_t before = r.services.totalSendCalls();
  for (auto _ : state) {
    const auto start = Clock::now();
    key(QEvent::KeyPress, Qt::Key_A);
    const auto sent = Clock::now();
    if (r.services.totalSendCalls() != before + 1) state.SkipWithError("the key press sent nothing");
    state.SetIterationTime(std::chrono::duration<double>(sent - start).count());
    key(QEvent::KeyRelease, Qt::Key_A);
    r.render();
    before = r.services.totalSendCalls();
  }
}
BENCHMARK(BM_KeyPressToSend)->UseManualTime()->Unit(benchmark::kMicrosecond);

void pointerPress(benchmark::State& state, QWidget* target, QPoint at) {
  Rig& r = rig();
  QWindow* window = r.window.windowHandle();
  const QPoint inWindow = target->mapTo(&r.window, at);
  const QPointF global = r.window.mapToGlobal(QPointF(inWindow));
  std::size_t before = r.services.totalSendCalls();
  int timestamp = 1000;
  for (auto _ : state) {
    timestamp += 500;  // far enough apart never to make a double click
    const auto start = Clock::now();
    qt_handleMouseEvent(window, QPointF(inWindow), global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, timestamp);
    const auto sent = Clock::now();
    if (r.services.totalSendCalls() <= before) state.SkipWithError("the press sent nothing");
    state.SetIterationTime(std::chrono::duration<double>(sent - start).count());
    qt_handleMouseEvent(window, QPointF(inWindow), global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, timestamp + 100);
    r.render();
    before = r.services.totalSendCalls();
  }
}

void BM_PointerPressOnKey(benchmark::State& state) {
  PianoKeyboard* keyboard = rig().view->keyboard();
  pointerPress(state, keyboard, keyboard->keys().white[3].rect.center().toPoint() + QPoint(0, 50));
}
BENCHMARK(BM_PointerPressOnKey)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PointerPressOnPad(benchmark::State& state) {
  PadButton* pad = rig().view->padsCard()->buttons().front();
  pointerPress(state, pad, pad->rect().center());
}
BENCHMARK(BM_PointerPressOnPad)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TickRepaint(benchmark::State& state) {
  Rig& r = rig();
  double modelSeconds = 0;
  double viewSeconds = 0;
  const int resetsBefore = r.inspector->rows()->resets();
  for (auto _ : state) {
    r.deliverTick();  // the receive thread's work, outside the tick
    const auto start = Clock::now();
    r.traffic->tick();
    r.model->sendCC();
    const auto ticked = Clock::now();
    // The event loop's turn after the tick: the coalesced repaint of what changed (keys,
    // the new sent-log row) and the flush of the window surface.
    QCoreApplication::processEvents();
    const auto end = Clock::now();
    modelSeconds += std::chrono::duration<double>(ticked - start).count();
    viewSeconds += std::chrono::duration<double>(end - ticked).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["model_ms"] = benchmark::Counter(modelSeconds * 1000 / iterations);
  state.counters["view_ms"] = benchmark::Counter(viewSeconds * 1000 / iterations);
  state.counters["log_resets"] = r.inspector->rows()->resets() - resetsBefore;
  state.counters["log_rows"] = r.inspector->rows()->rowCount();
  state.counters["lit_incoming"] = static_cast<double>(r.model->incomingNotes().size());
  state.counters["monitor_log"] = static_cast<double>(r.model->log().size());
}
BENCHMARK(BM_TickRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaintWholeScreen(benchmark::State& state) {
  Rig& r = rig();
  QImage detail(r.view->size(), QImage::Format_ARGB32_Premultiplied);
  QImage inspector(r.inspector->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    r.view->render(&detail);
    r.inspector->render(&inspector);
  }
}
BENCHMARK(BM_PaintWholeScreen)->Unit(benchmark::kMillisecond);

void BM_PaintKeyboard(benchmark::State& state) {
  PianoKeyboard* keyboard = rig().view->keyboard();
  QImage image(keyboard->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) keyboard->render(&image);
}
BENCHMARK(BM_PaintKeyboard)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return korvane::bench::runWidgetBenchmarks(argc, argv, [] { theRig.reset(); });
}
