// How the screens come out on screen, measured on rendered pixels: prominent buttons,
// the tray window's layout, text contrast in both appearances, and the controller
// menu's arrow.
#include "tests/app/AppFixture.h"

#include "app/StatusBar.h"
#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "menubar/MenuBarWindow.h"
#include "model/Preferences.h"
#include "send/ControlBox.h"
#include "send/ControlChangeCard.h"
#include "send/SendView.h"
#include "send/SendWidgets.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <cmath>
#include <map>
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

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb colour) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text as drawn: in `box` of a window's image, the background is the
// most frequent colour and the text the pixel that differs from it most.
double drawnContrast(const QImage& image, const QRect& box) {
  std::map<QRgb, int> counts;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  double best = 1;
  for (const auto& [colour, count] : counts) best = std::max(best, contrast(colour, background));
  return best;
}

struct ScreensLookTest : LaunchedAppFixture {
  send::SendView& sendView() { return showPage<send::SendView>(AppMode::send); }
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

// A few texts of each tone, rendered in both appearances: secondary text reads at
// 4.5:1 or better on what it is drawn on, tertiary (the keyboard hint) at 3:1.
TEST_F(ScreensLookTest, SecondaryAndTertiaryTextsReadInBothAppearances) {
  model().setSendDestinationID(2001);
  send::SendView& view = sendView();
  window().resize(1480, 900);
  processEventsFor(50);
  QWidget* hint = view.findChild<QWidget*>("keyboardHint");
  ASSERT_NE(hint, nullptr);
  send::ControlBox* box = view.controlBoxes().front();
  QLabel* boxTitle = nullptr;
  for (QLabel* label : box->findChildren<QLabel*>())
    if (label->text() == box->title()) boxTitle = label;
  ASSERT_NE(boxTitle, nullptr);
  auto* caption = window().sidebarPane()->findChild<SectionCaption*>();
  ASSERT_NE(caption, nullptr);
  QLabel* emptyDescription = nullptr;
  for (auto* state : window().inspectorPane()->findChildren<EmptyState*>())
    for (QLabel* label : state->findChildren<QLabel*>())
      if (state->isVisible() && label->text() == state->description()) emptyDescription = label;
  ASSERT_NE(emptyDescription, nullptr);
  StatusBar* bar = window().statusBarView();

  struct Text {
    const char* name;
    QWidget* widget;
    QRect part;  // within the widget; empty: all of it
    double least;
  };
  const std::vector<Text> texts{
      {"keyboard hint (tertiary)", hint, {}, 3.0},
      {"control box title", boxTitle, {}, 4.5},
      {"section caption", caption, {}, 4.5},
      {"empty inspector's description", emptyDescription, {}, 4.5},
      // "Middle C = C4" at the bar's trailing end.
      {"status bar", bar, QRect(bar->width() * 3 / 4, 0, bar->width() / 4, bar->height()), 4.5},
  };
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    processEventsFor(50);
    ASSERT_EQ(theme::isDark(), QLatin1String(appearance) == QLatin1String("dark"));
    const QImage image = window().grab().toImage();
    const double scale = image.devicePixelRatio();
    for (const Text& text : texts) {
      const QRect part = text.part.isEmpty() ? text.widget->rect() : text.part;
      const QRect drawn(text.widget->mapTo(&window(), part.topLeft()) * scale, part.size() * scale);
      EXPECT_GE(drawnContrast(image, drawn), text.least) << appearance << ": " << text.name;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
