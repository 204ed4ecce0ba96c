// The widget tests run with one QApplication on the offscreen platform, in the
// Fusion style with our light palette; this main replaces GoogleTest's own.
#include "app/KorvaneApp.h"
#include "components/Style.h"
#include "components/Theme.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The names main() sets, so window titles come out as users see them.
  korvane::KorvaneApp::setApplicationIdentity();
  korvane::installStyle();
  QApplication::setPalette(korvane::theme::lightPalette());
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
