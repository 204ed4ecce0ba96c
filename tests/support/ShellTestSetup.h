#pragma once
// What main() sets up before the first window, for the test and screenshot programs that
// open the shell: the names window titles use, our style, and no quit when the last window
// of a test closes. The tests add the light palette; the screenshot programs pick theirs.

#include "app/KorvaneApp.h"
#include "components/Style.h"

#include <QApplication>

namespace korvane::testing {

inline void setUpShellLikeMain() {
  KorvaneApp::setApplicationIdentity();
  installStyle();
  QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace korvane::testing
