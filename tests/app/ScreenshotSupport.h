#pragma once
// Shared by the screenshot programs: lets animations, timers and the window manager settle.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace korvane::testing {

inline void processEventsFor(int milliseconds) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(milliseconds);
  while (timer.isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace korvane::testing
