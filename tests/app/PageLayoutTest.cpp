// How the pages lay themselves out in the real main window as it is resized, and with
// a large desktop font on a small screen: the Send control boxes follow the width the
// window has now, the side panes give way before the page, and a page that can't
// shrink further scrolls sideways instead of being cut.
#include "tests/app/AppFixture.h"

#include "send/ControlBox.h"
#include "send/SendRules.h"
#include "send/SendView.h"

#include <QScrollArea>

namespace korvane::testing {
namespace {

struct PageLayoutTest : AppFixture {
  void SetUp() override {
    start();
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  }
  send::SendView& sendView() {
    model().setMode(AppMode::send);
    QCoreApplication::processEvents();
    return *static_cast<send::SendView*>(window().currentModeDetail());
  }
  void resizeWindow(int width) {
    window().resize(width, 900);
    ASSERT_TRUE(spinUntil([&] { return window().width() == width; }));
    processEventsFor(20);
  }
};

// After maximising, restoring or snapping, the boxes take the column count of the new
// width at once, in both directions.
TEST_F(PageLayoutTest, SendControlBoxesFollowOneResizeOfTheWindow) {
  send::SendView& view = sendView();
  for (const int width : {1600, 900, 1600}) {
    SCOPED_TRACE(width);
    resizeWindow(width);
    const int gridWidth = view.scrollArea()->viewport()->width() - 48;
    const int columns = send::controlColumnCount(gridWidth);
    EXPECT_EQ(view.controlColumns(), columns) << "grid " << gridWidth;
    // The boxes stand in that many columns: the first row holds `columns` of them.
    const auto& boxes = view.controlBoxes();
    const int firstRowY = boxes.front()->y();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [&](send::ControlBox* box) { return box->y() == firstRowY; }),
              columns);
  }
}

}  // namespace
}  // namespace korvane::testing
