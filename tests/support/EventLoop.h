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

// Runs the event loop until `done` or the timeout.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace korvane::testing
