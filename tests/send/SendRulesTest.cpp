// The Send screen's pure rules: key layout and hit-testing, key lights, the computer
// key map and window rule, the width rules, slider rounding, texts, pads.
#include <gtest/gtest.h>

#include "send/ComputerKeyRules.h"
#include "send/KeyLayout.h"
#include "send/SendActions.h"
#include "send/SendRules.h"

namespace korvane::send {
namespace {

// Fifteen 50-wide white keys from note 48 end at 72. Black keys are 30 wide and centred on a white
// edge (35 to 65 around x = 50), and they reach 0.62 × 170 = 105.4 down. Zero keys or zero width
// give no keys, and one white key has no black neighbour.
TEST(KeyLayout, FifteenWhiteKeysFromACSpanTwoOctaves) {
  const KeyLayout keys = layoutKeys(15, 48, 750, 170);
  ASSERT_EQ(keys.white.size(), 15u);
  ASSERT_EQ(keys.black.size(), 10u);
  EXPECT_EQ(keys.white.front().rect, QRectF(0, 0, 50, 170));
  EXPECT_EQ(keys.white.back().note, 72);
  std::vector<int> black;
  for (const auto& key : keys.black) black.push_back(key.note);
  EXPECT_EQ(black, (std::vector<int>{49, 51, 54, 56, 58, 61, 63, 66, 68, 70}));
  EXPECT_DOUBLE_EQ(keys.black[0].rect.left(), 35);
  EXPECT_DOUBLE_EQ(keys.black[0].rect.right(), 65);
  EXPECT_NEAR(keys.black[0].rect.bottom(), 105.4, 1e-9);
  EXPECT_TRUE(layoutKeys(0, 48, 750, 170).white.empty());
  EXPECT_TRUE(layoutKeys(15, 48, 0, 170).white.empty());
  EXPECT_TRUE(layoutKeys(1, 48, 50, 170).black.empty());
}

// Near edges count as inside and far edges as outside. x = 35 is in black key 49, but x = 65 falls
// to white key 50. y = 105.4, the black key's bottom, is white key 48. x = 750 or y = 170 hits
// nothing.
TEST(KeyLayout, HitTestingTakesBlackKeysFirstAndFarEdgesOutside) {
  const KeyLayout keys = layoutKeys(15, 48, 750, 170);
  struct Case {
    QPointF point;
    std::optional<int> note;
  };
  for (const Case& c : {Case{{40, 50}, 49}, Case{{40, 150}, 48}, Case{{50, 150}, 50}, Case{{0, 0}, 48},
                        Case{{35, 0}, 49}, Case{{65, 50}, 50}, Case{{40, 105.4}, 48}, Case{{749.99, 169.99}, 72},
                        Case{{750, 100}, std::nullopt}, Case{{10, 170}, std::nullopt}, Case{{-1, 10}, std::nullopt}}) {
    EXPECT_EQ(keyAt(keys, c.point), c.note) << c.point.x() << "," << c.point.y();
  }
}

// The levels fit 0.45 + 0.55 × v / 127 with velocity clamped to 1 to 127, so v = 64 gives 0.45 +
// 0.2772 = 0.7272. Note 60, held both ways, lights as sent at full level even though its incoming
// velocity is only 10.
TEST(KeyLayout, LightsFavourSentAndScaleWithVelocity) {
  EXPECT_NEAR(lightLevel(1), 0.4543, 1e-4);
  EXPECT_NEAR(lightLevel(64), 0.7272, 1e-4);
  EXPECT_DOUBLE_EQ(lightLevel(127), 1.0);
  EXPECT_DOUBLE_EQ(lightLevel(0), lightLevel(1));
  EXPECT_DOUBLE_EQ(lightLevel(200), 1.0);
  const std::map<int, int> sent{{60, 127}};
  const std::map<int, int> incoming{{60, 10}, {62, 64}};
  EXPECT_EQ(keyLight(60, sent, incoming), (KeyLight{LightSource::sent, 1.0}));
  EXPECT_EQ(keyLight(62, sent, incoming).source, LightSource::incoming);
  EXPECT_EQ(keyLight(64, sent, incoming), KeyLight{});
}

// With MiddleC::c4 note 60 is C4, so 48 to 72 reads C3 to C5; c3 names every octave one lower.
TEST(KeyLayout, LabelsAndAccessibleName) {
  EXPECT_TRUE(showsLabel(48));
  EXPECT_FALSE(showsLabel(50));
  EXPECT_EQ(keyboardAccessibleName(48, MiddleC::c4), "Keyboard, C3 to C5");
  EXPECT_EQ(keyboardAccessibleName(48, MiddleC::c3), "Keyboard, C2 to C4");
}

// The seventeen characters take offsets 0 to 16 in order, so a is the base note and ; is 16
// semitones up. z counts as a used key but has no offset, and capital A has none either, so
// keyCharacter lower-cases from the key code. Ctrl, Alt or Meta hand the key to menus; Shift and
// the keypad flag alone do not.
TEST(ComputerKeys, MapRowsOfTheKeyboardToSemitones) {
  const QString keys = QStringLiteral("awsedftgyhujkolp;");
  for (int i = 0; i < keys.size(); ++i) EXPECT_EQ(computerKeyOffset(keys[i]), i) << keys[i].toLatin1();
  for (QChar other : {QChar('z'), QChar('x'), QChar('q'), QChar(':'), QChar('A')}) {
    EXPECT_FALSE(computerKeyOffset(other)) << other.toLatin1();
  }
  EXPECT_TRUE(isUsedKey(QLatin1Char('z')));
  EXPECT_TRUE(isUsedKey(QLatin1Char(';')));
  EXPECT_FALSE(isUsedKey(QLatin1Char('q')));
  // Shift and Caps Lock leave the key: the key code decides, lower-cased.
  EXPECT_EQ(keyCharacter(Qt::Key_A, QStringLiteral("A")), QLatin1Char('a'));
  EXPECT_EQ(keyCharacter(Qt::Key_Semicolon, QStringLiteral(";")), QLatin1Char(';'));
  EXPECT_EQ(keyCharacter(Qt::Key_Colon, QStringLiteral(":")), QLatin1Char(':'));
  EXPECT_TRUE(keyCharacter(Qt::Key_Shift, QString()).isNull());
  EXPECT_TRUE(leavesKeyToMenus(Qt::ControlModifier));
  EXPECT_TRUE(leavesKeyToMenus(Qt::AltModifier | Qt::ShiftModifier));
  EXPECT_TRUE(leavesKeyToMenus(Qt::MetaModifier));
  EXPECT_FALSE(leavesKeyToMenus(Qt::ShiftModifier | Qt::KeypadModifier));
}

// The fields in order are toWindow, windowIsActive, modalOpen, isViewWindow and focusTakesText.
// The loop flips one at a time through a pointer to member, so each must block handling on its
// own.
TEST(ComputerKeys, WindowRuleActsOnlyAtTheActiveViewWindowWithoutTyping) {
  const KeyContext ok{true, true, false, true, false};
  EXPECT_TRUE(shouldHandle(ok));
  // Any one condition turned the other way leaves the key alone.
  struct Case {
    const char* name;
    bool KeyContext::*condition;
  };
  for (const Case& c : {Case{"toWindow", &KeyContext::toWindow}, Case{"windowIsActive", &KeyContext::windowIsActive},
                        Case{"modalOpen", &KeyContext::modalOpen}, Case{"isViewWindow", &KeyContext::isViewWindow},
                        Case{"focusTakesText", &KeyContext::focusTakesText}}) {
    KeyContext context = ok;
    context.*c.condition = !(ok.*c.condition);
    EXPECT_FALSE(shouldHandle(context)) << c.name;
  }
}

// A release is a repeat when Qt flags it or when the second argument is true. An unflagged press
// is a repeat only if the release just before was judged one and had the same key and time. So key
// 40 at 500, and key 38 at 601 after a release at 600, are both new strokes.
TEST(ComputerKeys, AutoRepeatIsToldFromRealStrokes) {
  RepeatTracker tracker;
  // Flagged by Qt: a repeat either way.
  EXPECT_TRUE(tracker.releaseIsRepeat(true, std::nullopt, 38, 100));
  EXPECT_TRUE(tracker.pressIsRepeat(true, 38, 100));
  // Unflagged release of a key still down, then its press with the same time: a repeat.
  EXPECT_TRUE(tracker.releaseIsRepeat(false, true, 38, 140));
  EXPECT_TRUE(tracker.pressIsRepeat(false, 38, 140));
  // A real release and a new stroke of the same key.
  EXPECT_FALSE(tracker.releaseIsRepeat(false, false, 38, 180));
  EXPECT_FALSE(tracker.pressIsRepeat(false, 38, 300));
  // Where the platform can't tell, an unflagged release is real.
  EXPECT_FALSE(tracker.releaseIsRepeat(false, std::nullopt, 38, 400));
  // Another key's press, or a later time, is a stroke of its own.
  EXPECT_TRUE(tracker.releaseIsRepeat(false, true, 38, 500));
  EXPECT_FALSE(tracker.pressIsRepeat(false, 40, 500));
  EXPECT_TRUE(tracker.releaseIsRepeat(false, true, 38, 600));
  EXPECT_FALSE(tracker.pressIsRepeat(false, 38, 601));
}

// Cards stack below 744. Control columns step every 202 from 392 up to a cap of 4. Pad columns fit
// 1 + floor((w − 104) / 114), at least 1 and uncapped, so 2000 gives 1 + 16 = 17.
TEST(SendRules, WidthRules) {
  EXPECT_TRUE(shouldStackCards(743));
  EXPECT_FALSE(shouldStackCards(744));
  struct Case {
    double width;
    int columns;
  };
  for (const Case& c : {Case{0, 1}, Case{391.9, 1}, Case{392, 2}, Case{593.9, 2}, Case{594, 3}, Case{795.9, 3},
                        Case{796, 4}, Case{5000, 4}}) {
    EXPECT_EQ(controlColumnCount(c.width), c.columns) << c.width;
  }
  for (const Case& c : {Case{0, 1}, Case{217.9, 1}, Case{218, 2}, Case{332, 3}, Case{446, 4}, Case{560, 5},
                        Case{901.9, 7}, Case{902, 8}, Case{2000, 17}}) {
    EXPECT_EQ(padColumnCount(c.width), c.columns) << c.width;
  }
}

// The first argument rounds half away from zero, and the result is nullopt when it equals the
// second, the current value: 64.4 rounds to 64, which is already set.
TEST(SendRules, SlidersRoundHalfAwayFromZeroAndWriteOnlyChanges) {
  EXPECT_EQ(sliderWrite(64.5, 100), 65);
  EXPECT_EQ(sliderWrite(64.49, 100), 64);
  EXPECT_EQ(sliderWrite(63.5, 0), 64);
  EXPECT_EQ(sliderWrite(63.49, 0), 63);
  EXPECT_EQ(sliderWrite(64.4, 64), std::nullopt);
}

// The subtitle format is the one the main window puts in its title.
TEST(SendRules, Texts) {
  EXPECT_EQ(subtitleText(true, 1, 100), QStringLiteral("Ch 1 \u00B7 Vel 100"));
  EXPECT_EQ(subtitleText(false, 1, 100), "No destination");
  EXPECT_EQ(noteLengthLabel(NoteLength::hold), "While held");
  EXPECT_EQ(noteLengthLabel(NoteLength::second), "1 second");
  EXPECT_EQ(controllerMenuTitle(74), "Brightness");
  EXPECT_EQ(controllerMenuTitle(3), "Undefined");
  EXPECT_EQ(controllerMenuItemText(74, "Brightness"), QStringLiteral("74 \u00B7 Brightness"));
  EXPECT_EQ(sendCCLabel(74), "Send CC 74");
  EXPECT_EQ(allNotesOffHelpText(), "Release held notes and send All Notes Off on every channel (Ctrl+.)");
}

// Two outputs may share a unique ID; the first listed wins, and an unknown or absent ID gives
// nullptr.
TEST(SendRules, DestinationIsTheFirstListedOutputWithTheID) {
  std::vector<EndpointInfo> outputs(2);
  outputs[0].uniqueID = 5;
  outputs[0].name = "A";
  outputs[1].uniqueID = 5;
  outputs[1].name = "B";
  EXPECT_EQ(listedDestination(outputs, 5)->name, "A");
  EXPECT_EQ(listedDestination(outputs, 6), nullptr);
  EXPECT_EQ(listedDestination(outputs, std::nullopt), nullptr);
}

// One bad token rejects the whole text: G lacks an octave, a tab is not a separator and 128 is out
// of range. Spaces and commas split the text and duplicates stay. Sharp-sign and b spellings
// parse, MiddleC::c3 puts C4 at 72, and ten numbers keep only the first eight.
TEST(SendRules, PadNotesAreTakenWholeOrNotAtAll) {
  struct Case {
    const char* text;
    MiddleC middleC;
    std::optional<std::vector<int>> notes;
  };
  for (const Case& c : {Case{"C4 E4 G", MiddleC::c4, std::nullopt}, Case{"C4 E4 G4", MiddleC::c4, {{60, 64, 67}}},
                        Case{"C4,E4, G4", MiddleC::c4, {{60, 64, 67}}}, Case{"60 64 67", MiddleC::c4, {{60, 64, 67}}},
                        Case{"C4", MiddleC::c3, {{72}}}, Case{"C4 C4", MiddleC::c4, {{60, 60}}},
                        Case{"", MiddleC::c4, std::nullopt}, Case{" , ", MiddleC::c4, std::nullopt},
                        Case{"C4\tE4", MiddleC::c4, std::nullopt}, Case{"128", MiddleC::c4, std::nullopt},
                        Case{"F#3 Bb2 C\u266F4", MiddleC::c4, {{54, 46, 61}}},
                        Case{"0 1 2 3 4 5 6 7 8 9", MiddleC::c4, {{0, 1, 2, 3, 4, 5, 6, 7}}}}) {
    EXPECT_EQ(parseNotesText(QString::fromUtf8(c.text), c.middleC), c.notes) << c.text;
  }
  EXPECT_EQ(notesText({60, 61, 67}, MiddleC::c4), QStringLiteral("C4 C\u266F4 G4"));
  EXPECT_EQ(notesText({}, MiddleC::c4), "");
}

// A pad lights when each of its notes is held on any channel. With 67 missing it stays dark, and
// an empty pad never lights.
TEST(SendRules, PadLightsWhileAllItsNotesAreHeldAnywhere) {
  const Pad chord{{}, "Major", {60, 64, 67}};
  std::vector<HeldNote> held(2);
  held[0].note = 60;
  held[1].note = 64;
  EXPECT_FALSE(isPadActive(chord, held));
  HeldNote elsewhere;
  elsewhere.note = 67;
  elsewhere.channel = 9;  // another channel still counts
  held.push_back(elsewhere);
  EXPECT_TRUE(isPadActive(chord, held));
  EXPECT_FALSE(isPadActive(Pad{{}, "Empty", {}}, held));
}

// Letting go releases only when the first flag is false and the length is hold. Matches come in
// the order of the asked numbers, then in held order: 64 gives token 4, then both 60s give 1 and
// 3, and 62 is left out.
TEST(SendActions, LettingGoEndsEveryHeldNoteOfThoseNumbersOnlyWhileHeld) {
  EXPECT_TRUE(releasesOnLetGo(false, NoteLength::hold));
  EXPECT_FALSE(releasesOnLetGo(true, NoteLength::hold));
  EXPECT_FALSE(releasesOnLetGo(false, NoteLength::ms250));
  std::vector<HeldNote> held(4);
  held[0].note = 60, held[0].token = 1;
  held[1].note = 62, held[1].token = 2;
  held[2].note = 60, held[2].token = 3;
  held[3].note = 64, held[3].token = 4;
  std::vector<std::int64_t> tokens;
  for (const auto& entry : heldNotesMatching(held, {64, 60})) tokens.push_back(entry.token);
  EXPECT_EQ(tokens, (std::vector<std::int64_t>{4, 1, 3}));
}

}  // namespace
}  // namespace korvane::send
