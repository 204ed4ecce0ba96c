#pragma once
// The main() of the screen benchmarks: the registered benchmarks run inside a
// QApplication, on the offscreen platform unless another one is chosen.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace korvane::bench {

// `beforeExit` runs while the application object still exists (widgets kept
// between benchmarks must go before it).
inline int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (beforeExit) beforeExit();
  return 0;
}

}  // namespace korvane::bench
