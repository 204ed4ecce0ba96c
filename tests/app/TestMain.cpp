// The widget tests run with one QApplication on the offscreen platform, in the
// Fusion style with our light palette; this main replaces GoogleTest's own.
#include "components/Theme.h"
#include "tests/support/ShellTestSetup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  korvane::testing::setUpShellLikeMain();
  QApplication::setPalette(korvane::theme::lightPalette());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
