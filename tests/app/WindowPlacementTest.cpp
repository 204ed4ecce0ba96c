// Placing a window by its frame: the rule that keeps a frame inside an area, and the
// first showing of a window whose frame turns out other than expected.
#include "app/WindowFunctions.h"
#include "tests/support/EventLoop.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(WindowPlacement, AFrameIsKeptInsideTheArea) {
  const QRect area(0, 24, 1366, 744);  // below a top panel
  struct Case {
    QRect frame;
    QPoint kept;
  };
  for (const Case& c : {
           Case{{1050, 40, 302, 380}, {1050, 40}},     // inside: stays
           Case{{1050, -4, 302, 380}, {1050, 24}},     // title bar above the area
           Case{{1200, 40, 302, 380}, {1064, 40}},     // past the right edge
           Case{{-10, 700, 302, 380}, {0, 388}},       // past the left and bottom edges
           Case{{500, 300, 1500, 900}, {0, 24}},       // larger than the area: its top left corner
       }) {
    SCOPED_TRACE(::testing::Message() << c.frame.x() << "," << c.frame.y());
    EXPECT_EQ(keptInside(c.frame, area), c.kept);
  }
}

// On X11 the frame only becomes known once the window manager has framed the shown
// window, and it may have put the frame elsewhere (a title bar above the screen). The
// offscreen platform knows its frames at once, so the misplacement is made by hand here.
TEST(WindowPlacement, AFrameTheWindowSystemPutElsewhereIsPutRightOnceShown) {
  QWidget window;
  window.resize(300, 200);
  const QRect area(0, 0, 800, 600);
  placeInside(&window, QPoint(484, 16), area, QMargins());
  window.move(484, -30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(testing::spinUntil([&] { return window.frameGeometry().topLeft() == QPoint(484, 16); }))
      << window.frameGeometry().x() << "," << window.frameGeometry().y();
  // Once only: a window the user moves later stays where they put it.
  window.move(100, 100);
  testing::processEventsFor(50);
  EXPECT_EQ(window.pos(), QPoint(100, 100));
}

}  // namespace
}  // namespace korvane
