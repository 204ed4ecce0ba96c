// The mini monitor and its latest-message card against live traffic.
#include <QLabel>
#include <QWindow>

#include "components/ActivityLight.h"
#include "components/PortLabel.h"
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
  for (int i = 0; i < 10; ++i) notes.push_back({noteOn(40 + i, 10 + i)});
  play(notes);
  EXPECT_EQ(recentValues(), (std::vector<QString>{"19", "18", "17", "16", "15", "14"}));
  EXPECT_EQ(view->visibleRecentRows().front().detail->fullText(), "C♯3  49");
}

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

TEST_F(MiniMonitorTest, InputsShowTheirLatestKindOrADash) {
  const auto& rows = view->inputs()->rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().name->fullText(), "Keyboard");
  EXPECT_EQ(rows.front().kind->text(), "—");
  EXPECT_FALSE(rows.front().light->isActive());
  play({{noteOn(64)}});
  EXPECT_EQ(view->inputs()->rows().front().kind->text(), "Note On");
}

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

TEST_F(MiniMonitorTest, MiddleCSettingRenamesTheNotesAtOnce) {
  play({{noteOn(60)}});
  EXPECT_EQ(view->card()->texts()->value, "C4");
  EXPECT_EQ(view->visibleRecentRows().front().detail->fullText(), "C4  60");
  preferences.setValue(Preferences::middleCKey, QStringLiteral("C3"));
  EXPECT_EQ(view->card()->texts()->value, "C3");
  EXPECT_EQ(view->visibleRecentRows().front().detail->fullText(), "C3  60");
}

TEST_F(MiniMonitorTest, RateFollowsTheModel) {
  model->setMessagesPerSecond(1234);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->rateLabel()->text(), "1234 msg/s");
  EXPECT_TRUE(view->rateLabel()->isRolling());
  EXPECT_EQ(view->rateLabel()->rate(), 1234);
}

TEST_F(MiniMonitorTest, CardShowsVelocityBesideTheNoteAndTheSourceWithChannel) {
  play({{TrafficDriver::voice(0x92, 62, 100)}});
  LatestMessageCard* card = view->card();
  EXPECT_EQ(card->badge()->kind(), MessageKind::noteOn);
  EXPECT_EQ(card->valueLine()->value(), "D4");
  EXPECT_EQ(card->valueLine()->beside(), "velocity 100");
  EXPECT_EQ(card->texts()->source, "Keyboard · ch 3");
  EXPECT_TRUE(card->emptyLabel()->isHidden());
}

TEST_F(MiniMonitorTest, ClearingTheLogShowsNothingYetButKeepsTheCard) {
  play({{noteOn(60)}});
  model->clearLog();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->visibleRecentRows().empty());
  EXPECT_FALSE(view->nothingYetLabel()->isHidden());
  EXPECT_TRUE(view->card()->texts());
}

}  // namespace
}  // namespace korvane::menubar
