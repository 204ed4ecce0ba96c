// The mini monitor and its latest-message card against live traffic.
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <map>

#include "components/ActivityLight.h"
#include "components/PortLabel.h"
#include "components/Theme.h"
#include "components/TypeBadge.h"
#include "menubar/InputList.h"
#include "menubar/LatestMessageCard.h"
#include "menubar/MiniMonitor.h"
#include "menubar/ToneLabel.h"
#include "tests/menubar/MenuBarFixture.h"

namespace korvane::menubar {
namespace {

using testing::MenuBarFixture;
using testing::TrafficDriver;

// recentKinds and recentValues read the visible recent rows top to bottom, which the tests expect
// to be newest first.
struct MiniMonitorTest : MenuBarFixture {
  std::unique_ptr<MiniMonitor> view;
  MiniMonitorTest() { view = std::make_unique<MiniMonitor>(*model); }

  std::vector<QString> recentKinds() const {
    std::vector<QString> kinds;
    for (const auto& row : view->visibleRecentRows()) kinds.push_back(row.kind->text());
    return kinds;
  }
  std::vector<QString> recentValues() const {
    std::vector<QString> values;
    for (const auto& row : view->visibleRecentRows()) values.push_back(row.value->text());
    return values;
  }
};

// Before any traffic: "Listening", a zero rate, an empty card showing its empty label, and
// "nothing yet" with no rows. The width is checked after show().
TEST_F(MiniMonitorTest, StartsEmptyAndStaysOnTopAtItsWidth) {
  EXPECT_EQ(view->statusLabel()->text(), "Listening");
  EXPECT_FALSE(view->statusDot()->paused());
  EXPECT_EQ(view->rateLabel()->text(), "0 msg/s");
  EXPECT_FALSE(view->card()->texts());
  EXPECT_FALSE(view->card()->emptyLabel()->isHidden());
  EXPECT_FALSE(view->nothingYetLabel()->isHidden());
  EXPECT_TRUE(view->visibleRecentRows().empty());
  EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(view->isWindow());
  view->show();
  EXPECT_EQ(view->width(), 300);
  EXPECT_EQ(view->windowTitle(), "Mini Monitor");
}

// Clock messages are left out of both the card and the recent rows, so the pitch bend is the
// newest entry shown. Its value column shows a dash; the others show velocity 100, controller
// value 90 and program 5.
TEST_F(MiniMonitorTest, LatestCardAndRecentRowsFollowTheLogNewestFirstWithoutClock) {
  play({{noteOn(60)}, {control(7, 90)}, {TrafficDriver::voice(0xC0, 5, 0)}, {TrafficDriver::voice(0xE0, 0, 64)},
        {clock()}, {clock()}});
  // The card shows the newest entry other than clock.
  ASSERT_TRUE(view->card()->texts());
  EXPECT_EQ(view->card()->texts()->kind, MessageKind::pitchBend);
  EXPECT_EQ(recentKinds(), (std::vector<QString>{"Pitch Bend", "Program", "Control", "Note On"}));
  EXPECT_EQ(recentValues(), (std::vector<QString>{"—", "5", "90", "100"}));
  EXPECT_TRUE(view->nothingYetLabel()->isHidden());

  // Ten more: only six rows, the newest first.
  std::vector<std::vector<std::uint32_t>> notes;
  // Keys 40 to 49 with velocities 10 to 19. Six rows show velocities 19 down to 14, and the
  // newest, key 49, reads C♯3 because key 60 is C4.
  for (int i = 0; i < 10; ++i) notes.push_back({noteOn(40 + i, 10 + i)});
  play(notes);
  EXPECT_EQ(recentValues(), (std::vector<QString>{"19", "18", "17", "16", "15", "14"}));
  EXPECT_EQ(view->visibleRecentRows().front().detail->fullText(), "C♯3  49");
}

// While paused, the recent rows stay frozen, but the card and the input row still take the new
// controller message and the light is active.
TEST_F(MiniMonitorTest, PausedShowsOrangeAndKeepsTheCardAndLightsButNotTheRecentRows) {
  play({{noteOn(60)}});
  model->setMonitorPaused(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->statusLabel()->text(), "Paused");
  EXPECT_TRUE(view->statusDot()->paused());
  const auto before = recentValues();
  play({{control(1, 33)}});
  EXPECT_EQ(recentValues(), before);
  ASSERT_TRUE(view->card()->texts());
  EXPECT_EQ(view->card()->texts()->kind, MessageKind::controlChange);
  ASSERT_FALSE(view->inputs()->rows().empty());
  EXPECT_TRUE(view->inputs()->rows().front().light->isActive());
  EXPECT_EQ(view->inputs()->rows().front().kind->text(), "Control");
}

// Before traffic the input row shows a dash with its light off; after one message it shows that
// message's kind.
TEST_F(MiniMonitorTest, InputsShowTheirLatestKindOrADash) {
  const auto& rows = view->inputs()->rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().name->fullText(), "Keyboard");
  EXPECT_EQ(rows.front().kind->text(), "—");
  EXPECT_FALSE(rows.front().light->isActive());
  play({{noteOn(64)}});
  EXPECT_EQ(view->inputs()->rows().front().kind->text(), "Note On");
}

// Removing the keyboard still leaves the model's virtual destination listed, so the inputs are
// emptied directly to reach the "No MIDI inputs" label.
TEST_F(MiniMonitorTest, NoInputsSaysSo) {
  services.removeEndpoint(keyboard);
  model->refreshPorts();
  // The model's own virtual destination stays listed as an input; without it too:
  model->setInputs({});
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->inputs()->rows().empty());
  ASSERT_NE(view->inputs()->noInputsLabel(), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(view->inputs()->noInputsLabel())->text(), "No MIDI inputs");
}

// Changing middleCKey renames key 60 in both the card and the row without any new traffic.
TEST_F(MiniMonitorTest, MiddleCSettingRenamesTheNotesAtOnce) {
  play({{noteOn(60)}});
  EXPECT_EQ(view->card()->texts()->value, "C4");
  EXPECT_EQ(view->visibleRecentRows().front().detail->fullText(), "C4  60");
  preferences.setValue(Preferences::middleCKey, QStringLiteral("C3"));
  EXPECT_EQ(view->card()->texts()->value, "C3");
  EXPECT_EQ(view->visibleRecentRows().front().detail->fullText(), "C3  60");
}

// A new rate updates the label's text and value and starts its rolling change.
TEST_F(MiniMonitorTest, RateFollowsTheModel) {
  model->setMessagesPerSecond(1234);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->rateLabel()->text(), "1234 msg/s");
  EXPECT_TRUE(view->rateLabel()->isRolling());
  EXPECT_EQ(view->rateLabel()->rate(), 1234);
}

// 0x92 is a note-on on channel 3 (low nibble 2, plus one), and key 62 is D4 when key 60 is C4.
TEST_F(MiniMonitorTest, CardShowsVelocityBesideTheNoteAndTheSourceWithChannel) {
  play({{TrafficDriver::voice(0x92, 62, 100)}});
  LatestMessageCard* card = view->card();
  EXPECT_EQ(card->badge()->kind(), MessageKind::noteOn);
  EXPECT_EQ(card->valueLine()->value(), "D4");
  EXPECT_EQ(card->valueLine()->beside(), "velocity 100");
  EXPECT_EQ(card->texts()->source, "Keyboard · ch 3");
  EXPECT_TRUE(card->emptyLabel()->isHidden());
}

// Clearing the log empties the rows and shows "nothing yet", but the card keeps the last message.
TEST_F(MiniMonitorTest, ClearingTheLogShowsNothingYetButKeepsTheCard) {
  play({{noteOn(60)}});
  model->clearLog();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->visibleRecentRows().empty());
  EXPECT_FALSE(view->nothingYetLabel()->isHidden());
  EXPECT_TRUE(view->card()->texts());
}

// The rate at about 100 msg/s changes by one every few ticks. Each moment of the change
// shows one number, whole (the settled number, at most moved a little up or down) and in
// its full colour, reading at 4.5:1, in light and dark.
TEST_F(MiniMonitorTest, TheRateReadsWholeWhileItChanges) {
  // A grabbed image together with its background colour, taken to be the colour most of the pixels
  // show.
  struct Look {
    QImage image;
    QRgb ground;
  };
  // The colour most of `image` shows, and how far its strongest pixel stands from it.
  auto groundOf = [](const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  };
  // theme::contrast of each pixel against the ground; best starts at 1, the ratio of a colour
  // against itself.
  auto strongest = [](const QImage& image, QRgb ground) {
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        best = std::max(best, theme::contrast(QColor::fromRgb(image.pixel(x, y)), QColor::fromRgb(ground)));
    return best;
  };
  // Whether `shown` is `settled` moved up or down by a few pixels, the ground filling in.
  auto isMoved = [](const QImage& shown, const Look& settled) {
    // Tries every shift up to a third of the height. Rows shifted in from outside must show the
    // ground, and the image sizes must match.
    const int reach = shown.height() / 3;
    for (int dy = -reach; dy <= reach; ++dy) {
      bool same = shown.size() == settled.image.size();
      for (int y = 0; same && y < shown.height(); ++y)
        for (int x = 0; same && x < shown.width(); ++x) {
          const int from = y - dy;
          const QRgb expected = from >= 0 && from < shown.height() ? settled.image.pixel(x, from) : settled.ground;
          same = shown.pixel(x, y) == expected;
        }
      if (same) return true;
    }
    return false;
  };
  for (const QPalette& palette : {theme::lightPalette(), theme::darkPalette()}) {
    const char* appearance = theme::isDark(palette) ? "dark" : "light";
    view->setPalette(palette);
    view->show();
    RateLabel* rate = view->rateLabel();
    auto grab = [rate] { return rate->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Each number as it stands once still.
    std::map<QString, Look> settled;
    // Each number is recorded after 350 ms still and keyed by its text, so every rolling frame can
    // be matched to the settled image of its text; settled.at fails on any other text.
    for (int value : {101, 100}) {
      model->setMessagesPerSecond(value);
      QTest::qWait(350);
      ASSERT_FALSE(rate->isRolling());
      const QImage image = grab();
      settled[rate->text()] = {image, groundOf(image)};
    }
    int samples = 0;
    double faintest = 100;
    for (int change = 1; change <= 4; ++change) {
      // change % 2 alternates the target, 101, 100, 101, 100, so each step moves by one. Samples
      // are taken at 0, 25, 60 and 110 ms into each change, and only frames grabbed while rolling
      // count.
      model->setMessagesPerSecond(100 + change % 2);
      for (int wait : {0, 25, 35, 50}) {
        if (wait > 0) QTest::qWait(wait);
        QCoreApplication::processEvents();
        if (!rate->isRolling()) continue;
        const QImage shown = grab();
        const Look& look = settled.at(rate->text());
        ++samples;
        faintest = std::min(faintest, strongest(shown, look.ground));
        EXPECT_TRUE(isMoved(shown, look)) << appearance << ": " << rate->text().toStdString() << " after "
                                          << change << " changes is not shown whole";
      }
    }
    EXPECT_GE(samples, 4) << appearance;  // at least the first moment of each change
    EXPECT_GE(faintest, 4.5) << appearance;
  }
}

}  // namespace
}  // namespace korvane::menubar
