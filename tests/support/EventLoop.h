#pragma once
// Running the event loop from tests and screenshot programs: for a while, or until a
// condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace korvane::testing {

// Lets animations, timers and the window manager settle.
inline void processEventsFor(int milliseconds) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(milliseconds);
  while (timer.isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the event loop until `done` or the timeout (generous: a loaded machine is slow,
// and a wait that succeeds ends at once).
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs the event loop until a precise timer of `milliseconds`, started now, has fired.
// Qt fires due timers in the order they fall due, so every precise timer started
// earlier with the same length or less has fired by then too, however slow the machine:
// a test can then check that such a timer did nothing.
inline bool spinPastTimersOf(int milliseconds) {
  QObject context;
  bool fired = false;
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &context, [&fired] { fired = true; });
  return spinUntil([&fired] { return fired; }, milliseconds + 30000);
}

}  // namespace korvane::testing
