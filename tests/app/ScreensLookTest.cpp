// How the screens come out on screen, measured on rendered pixels: prominent buttons,
// the tray window's layout, text contrast in both appearances, and the controller
// menu's arrow.
#include "tests/app/AppFixture.h"

#include "components/Colors.h"
#include "menubar/MenuBarWindow.h"
#include "send/ControlChangeCard.h"
#include "send/SendView.h"
#include "send/SendWidgets.h"

#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <mutex>

namespace korvane::testing {
namespace {

// Collects the warnings written while it is installed.
class WarningCatcher {
 public:
  WarningCatcher() {
    std::lock_guard lock(mutex_);
    caught_.clear();
    previous_ = qInstallMessageHandler(&WarningCatcher::handle);
  }
  ~WarningCatcher() { qInstallMessageHandler(previous_); }
  QStringList caught() const {
    std::lock_guard lock(mutex_);
    return caught_;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform's own notes about what it can't do are no fault of ours.
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith("This plugin does not support")) return;
    std::lock_guard lock(mutex_);
    caught_ << message;
  }
  static inline std::mutex mutex_;
  static inline QStringList caught_;
  QtMessageHandler previous_ = nullptr;
};

struct ScreensLookTest : AppFixture {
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
};

TEST_F(ScreensLookTest, TheTrayWindowLaysOutWithoutWarnings) {
  const WarningCatcher warnings;
  menubar::MenuBarWindow& tray = app->menuBarWindow();
  tray.popUp(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  // The banner comes and goes with a pick that needs confirming.
  RoutePreset other{QUuid::createUuid(), "Other", {}};
  PresetList presets = model().presets();
  presets.push_back(other);
  model().setPresets(presets);
  Route route;
  route.id = QUuid::createUuid();
  route.input = {1001, "Keyboard"};
  route.output = {2001, "Synth"};
  model().setRoutes({route});
  tray.pickPreset(other.id);
  ASSERT_TRUE(spinUntil([&] { return tray.banner()->isVisible(); }));
  tray.cancelSwitch();
  ASSERT_TRUE(spinUntil([&] { return !tray.banner()->isVisible(); }));
  processEventsFor(50);
  EXPECT_TRUE(warnings.caught().isEmpty()) << warnings.caught().join('\n').toStdString();
}

// "Play C4" in the tray window and "Send CC 74" on the Send screen: the full accent colour
// while they work, a paler one only while disabled.
TEST_F(ScreensLookTest, ProminentButtonsAreFullAccentWhileEnabled) {
  model().setSendDestinationID(2001);
  menubar::MenuBarWindow& tray = app->menuBarWindow();
  tray.popUp(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  QPushButton* play = tray.playButton();
  ASSERT_TRUE(play->isEnabled());
  send::ProminentButton* sendCC = sendView().controlChangeCard()->sendButton();
  ASSERT_TRUE(sendCC->isEnabled());
  // Beside the title, inside the rounded ends.
  auto fill = [](QWidget* button) {
    const QImage image = button->grab().toImage();
    return image.pixelColor(QPoint(button->height() / 2, button->height() / 2) * image.devicePixelRatio());
  };
  EXPECT_EQ(fill(play).rgb(), accentColor().rgb());
  EXPECT_EQ(fill(sendCC).rgb(), accentColor().rgb());

  model().setSendDestinationID(std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_FALSE(play->isEnabled());
  ASSERT_FALSE(sendCC->isEnabled());
  for (QWidget* button : {static_cast<QWidget*>(play), static_cast<QWidget*>(sendCC)})
    EXPECT_GT(fill(button).lightness(), accentColor().lightness());
}

// The style draws the menu arrow in the button's bottom right corner; the title keeps
// clear of the columns it takes.
TEST_F(ScreensLookTest, TheControllerMenusArrowLeavesTheTitleWhole) {
  QToolButton* menu = sendView().controlChangeCard()->controllerMenu();
  ASSERT_EQ(menu->text(), "Brightness");
  const QImage titled = menu->grab().toImage();
  menu->setText(QString());
  const QImage bare = menu->grab().toImage();
  menu->setText("Brightness");
  ASSERT_EQ(titled.size(), bare.size());
  ASSERT_NE(titled, bare);  // the title is drawn
  const int arrowColumns =
      menu->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, menu) * int(titled.devicePixelRatio());
  for (int x = titled.width() - arrowColumns; x < titled.width(); ++x)
    for (int y = 0; y < titled.height(); ++y)
      ASSERT_EQ(titled.pixel(x, y), bare.pixel(x, y)) << "title drawn at column " << x << " of " << titled.width();
}

}  // namespace
}  // namespace korvane::testing
