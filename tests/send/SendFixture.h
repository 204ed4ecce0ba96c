/*
 * Each test gets a fresh model sending to the synth with keyboard base note 48, and a 1100 × 900
 * host widget holding the Send view, which SetUp shows and then waits on until it is active. press
 * and release aim key events at that host window, sent() reads back what reached the synth, and on
 * and off build the words to compare it with. TearDown drops the host before the model the view
 * was built over.
 */
#pragma once
// A model on the simulated MIDI service with a synth as the Send destination, and the
// Send view in a window of its own, shown and active, so key events take the real
// path: window first, then the focus widget.

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "send/SendView.h"
#include "tests/support/EventLoop.h"

// Declared here so key events can be handed to a QWindow, entering Qt the way platform input does
// rather than being sent to one widget.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace korvane::send::testing {

using korvane::testing::spinUntil;

struct SendFixture : ::testing::Test {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keystation = services.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
  midi::ObjectRef synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  Preferences preferences{folder.filePath(QStringLiteral("prefs.ini"))};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<QWidget> host;
  SendView* view = nullptr;

  void SetUp() override {
    model = std::make_unique<AppModel>(services, preferences, folder.filePath(QStringLiteral("state")),
                                       AppModel::Options{false, false, {}});
    model->setSendDestinationID(services.uniqueIDOf(synth));
    model->setKeyboardBaseNote(48);
    host = std::make_unique<QWidget>();
    // The layout is parented to host and reparents the view on addWidget, so host owns the view
    // and view is only a borrowed pointer.
    auto* layout = new QVBoxLayout(host.get());
    view = new SendView(*model);
    layout->addWidget(view);
    host->resize(1100, 900);
    show(*host);
    // Cleared last, so sent() holds only what the test itself causes.
    services.clearSent();
  }
  void TearDown() override {
    host.reset();
    model.reset();
  }

  static void show(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // A key event through the window system, as X11 delivers it.
  static void key(QWidget& window, QEvent::Type type, Qt::Key code, Qt::KeyboardModifiers modifiers = {},
                  bool repeat = false) {
    QString text;
    // Only printable ASCII codes carry text, lower-cased first: Key_A (0x41) gives a, or A with
    // Shift, while Key_Shift carries none.
    if (code >= 0x20 && code < 0x7f) text = QChar(code).toLower();
    if (modifiers & Qt::ShiftModifier) text = text.toUpper();
    qt_handleKeyEvent(window.windowHandle(), type, code, modifiers, text, repeat, 1);
    // Lets the event be handled before the caller reads sent().
    QCoreApplication::processEvents();
  }
  void press(Qt::Key code, Qt::KeyboardModifiers modifiers = {}) { key(*host, QEvent::KeyPress, code, modifiers); }
  void release(Qt::Key code, Qt::KeyboardModifiers modifiers = {}) { key(*host, QEvent::KeyRelease, code, modifiers); }

  std::vector<std::uint32_t> sent() const { return services.sentTo(synth); }
  // on(48) is 0x20903064: the note goes in bits 8 to 15 and the velocity in the low byte, which
  // off leaves at zero.
  static std::uint32_t on(int note, int velocity = 100) { return 0x20900000u | (note << 8) | velocity; }
  static std::uint32_t off(int note) { return 0x20800000u | (note << 8); }
};

}  // namespace korvane::send::testing
