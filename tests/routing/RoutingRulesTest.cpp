// The Routing screen's pure rules: cell look and texts, row captions, the inspector's
// steps and the flow strip's words, the toolbar and preset texts.

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "routing/FlowStripRules.h"
#include "routing/MatrixCellRules.h"
#include "routing/RouteInspectorRules.h"
#include "routing/RouteRowRules.h"
#include "routing/RoutingViewRules.h"

using namespace korvane;
using namespace korvane::routing;

namespace {

// hasRoute, enabled, looping, selected, active, input online, output online
CellValues values(bool route, bool enabled, bool looping, bool selected = false, bool active = false,
                  bool inOnline = true, bool outOnline = true) {
  // Passes straight to cellValues, which derives flags such as disabled, selected and flowing from
  // these inputs.
  return cellValues(route, enabled, looping, selected, active, inOnline, outOnline);
}

// One row of the next test's table: a cell state with its expected glyph, disabled flag, help text
// and accessibility value.
struct CellCase {
  const char* name;
  CellValues values;
  CellGlyph glyph;
  bool disabled;
  const char* help;
  const char* accessibility;
};

// Route cells differ by on, off or looping. An empty cell goes disabled when an end is offline or
// the route would loop.
TEST(MatrixCellRules, EachKindOfCellShowsItsGlyphHelpAndAccessibilityValue) {
  const std::vector<CellCase> cases = {
      {"empty", values(false, false, false), CellGlyph::dot, false, "Click to route Keys \u2192 Synth", "Not connected"},
      {"empty, offline output", values(false, false, false, false, false, true, false), CellGlyph::dot, true,
       "Click to route Keys \u2192 Synth", "Not connected"},
      {"empty, would loop", values(false, false, true), CellGlyph::loopLabel, true, "Reason",
       "Unavailable, would create a feedback loop"},
      {"route on", values(true, true, false), CellGlyph::routeOn, false,
       "Keys \u2192 Synth\nClick to turn this route off (its settings are kept)", "Connected"},
      {"route off", values(true, false, false), CellGlyph::routeOff, false, "Keys \u2192 Synth\nClick to turn this route back on",
       "Connected, disabled"},
      {"route looping", values(true, false, true), CellGlyph::loopStack, false,
       "Keys \u2192 Synth\nReason. This route won't run until the loop is broken.", "Blocked, would create a feedback loop"},
      {"route between offline ports", values(true, true, false, false, false, false, false), CellGlyph::routeOn, false,
       "Keys \u2192 Synth\nClick to turn this route off (its settings are kept)", "Connected"},
  };
  // SCOPED_TRACE names the case in any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cellGlyph(c.values), c.glyph);
    EXPECT_EQ(c.values.disabled, c.disabled);
    // Keys and Synth are the ends' names, and Reason is the loop reason, which appears only in
    // looping cases.
    EXPECT_EQ(cellHelpText(c.values, "Keys", "Synth", "Reason"), QString::fromUtf8(c.help));
    EXPECT_EQ(cellAccessibilityValue(c.values), QString::fromUtf8(c.accessibility));
  }
  EXPECT_EQ(cellAccessibleName("Keys", "Synth"), "Keys to Synth");
  // An enabled route shows the given summary and a disabled one Off. Looping wins even over
  // enabled.
  EXPECT_EQ(glyphCaption(values(true, true, false), "Ch 2"), "Ch 2");
  EXPECT_EQ(glyphCaption(values(true, false, false), "Ch 2"), "Off");
  EXPECT_EQ(glyphCaption(values(true, true, true), "Ch 2"), "Loop");
}

TEST(MatrixCellRules, FillAndBorderFollowFlowSelectionAndLoop) {
  // flowing + selected: the flowing fill with the selected border width
  EXPECT_EQ(cellLook(values(true, true, false, true, true)), (CellLook{true, 0.32, true, 0.75, 1.5, true}));
  // Active without selection keeps the 0.32 fill with the 1.0 width.
  EXPECT_EQ(cellLook(values(true, true, false, false, true)), (CellLook{true, 0.32, true, 0.75, 1.0, true}));
  // Selected alone gives a 0.18 fill and 1.5 width with no flow.
  EXPECT_EQ(cellLook(values(true, true, false, true, false)), (CellLook{true, 0.18, true, 0.75, 1.5, false}));
  // An idle route matches an empty cell except for its first field.
  EXPECT_EQ(cellLook(values(true, true, false)), (CellLook{true, 0.08, false, 0.2, 1.0, false}));
  EXPECT_EQ(cellLook(values(false, false, false)), (CellLook{false, 0.08, false, 0.2, 1.0, false}));
  // An empty cell that would loop is fainter still, at 0.04.
  EXPECT_EQ(cellLook(values(false, false, true)), (CellLook{false, 0.04, false, 0.2, 1.0, false}));
  // selected and flowing need a route
  EXPECT_FALSE(values(false, false, false, true, true).selected);
  EXPECT_FALSE(values(false, false, false, true, true).flowing);
  // A hovered empty cell tints, but not when it would loop and not without hover.
  EXPECT_TRUE(showsHoverTint(values(false, false, false), true));
  EXPECT_FALSE(showsHoverTint(values(false, false, true), true));
  EXPECT_FALSE(showsHoverTint(values(true, true, false), false));
}

// An empty cell offers Connect, and a looping one or one with an offline input offers nothing. A
// route offers a toggle, edit, a separator and delete.
TEST(MatrixCellRules, ContextMenuByCell) {
  EXPECT_TRUE(cellContextMenu(values(false, false, true), "A", "B").empty());
  // Input offline, output online.
  EXPECT_TRUE(cellContextMenu(values(false, false, false, false, false, false, true), "A", "B").empty());
  const auto connect = cellContextMenu(values(false, false, false), "A", "B");
  ASSERT_EQ(connect.size(), 1u);
  EXPECT_EQ(connect[0], (CellMenuEntry{CellAction::connect, "Connect A \u2192 B"}));
  const auto on = cellContextMenu(values(true, true, false), "A", "B");
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(on[0].text, "Turn Route Off");
  EXPECT_EQ(on[1].text, "Edit Route Settings");
  EXPECT_EQ(on[2].action, CellAction::separator);
  EXPECT_EQ(on[3].text, "Delete Route");
  // A looping route that is off offers Turn Route On first.
  EXPECT_EQ(cellContextMenu(values(true, false, true), "A", "B")[0].text, "Turn Route On");
}

TEST(MatrixCellRules, LoopReasonFallsBackAndTooltipsStayPlainText) {
  // Without a reason the generic text is used, while a given reason passes unchanged.
  EXPECT_EQ(loopReason(std::nullopt), "Would create a feedback loop");
  EXPECT_EQ(loopReason(std::string("Routing Bus to itself would echo forever")), "Routing Bus to itself would echo forever");
  // Tooltips are shown as markup, so the text is escaped and newlines become <br>: tags show as
  // text and & becomes &amp;.
  const QString markup = toolTipMarkup("<b>Keys</b> \u2192 A&B\nClick");
  EXPECT_TRUE(markup.contains("&lt;b&gt;Keys&lt;/b&gt;"));
  EXPECT_TRUE(markup.contains("A&amp;B<br>Click"));
  EXPECT_FALSE(markup.contains("<b>"));
}

// A summary too long for its cell keeps as many leading parts as fit, in the same font.
TEST(MatrixCellRules, ALongSummaryIsShortenedByWholeParts) {
  // The widths below are measured in this font, so each case fits exactly.
  const QFontMetricsF font(QFont(QStringLiteral("Sans Serif"), 7));
  const QString summary = QStringLiteral("Ch 1 \u00B7 \u2192 ch 2 \u00B7 -12 st \u00B7 vel 80%");
  const auto width = [&](const char* text) { return font.horizontalAdvance(QString::fromUtf8(text)); };
  struct Case {
    double width;
    const char* shown;
  };
  // Each width is exactly the expected caption's. The fitted caption is therefore the longest run
  // of leading parts, separated by the middle dot, that fits with a trailing ….
  for (const Case& c : {
           Case{width("Ch 1 \u00B7 \u2192 ch 2 \u00B7 -12 st \u00B7 vel 80%"), "Ch 1 \u00B7 \u2192 ch 2 \u00B7 -12 st \u00B7 vel 80%"},
           Case{width("Ch 1 \u00B7 \u2192 ch 2 \u00B7 -12 st \u00B7 \u2026"), "Ch 1 \u00B7 \u2192 ch 2 \u00B7 -12 st \u00B7 \u2026"},
           Case{width("Ch 1 \u00B7 \u2192 ch 2 \u00B7 \u2026"), "Ch 1 \u00B7 \u2192 ch 2 \u00B7 \u2026"},
           Case{width("Ch 1 \u00B7 \u2026"), "Ch 1 \u00B7 \u2026"},
       }) {
    EXPECT_EQ(fittedCaption(summary, font, c.width), QString::fromUtf8(c.shown)) << c.width;
  }
  // Not even the first part: it ends in "…" itself.
  const QString tight = fittedCaption(summary, font, width("Ch 1"));
  EXPECT_TRUE(tight.endsWith(QChar(0x2026))) << tight.toStdString();
  // The shortened first part still fits in the width.
  EXPECT_LE(font.horizontalAdvance(tight), width("Ch 1"));
  // A caption that fits is returned unchanged.
  EXPECT_EQ(fittedCaption(QStringLiteral("Off"), font, 100), QStringLiteral("Off"));
}

// The box is cellWidth by cellHeight at 4,4 and only the rounded rectangle counts. A point half a
// pixel into the corner misses, while one 10 along the top edge hits.
TEST(MatrixCellRules, HitAreaIsTheRoundedRectangle) {
  const QRectF box(4, 4, cellWidth, cellHeight);
  EXPECT_TRUE(cellHit(box, box.center()));
  EXPECT_TRUE(cellHit(box, QPointF(box.left() + 10, box.top() + 1)));
  EXPECT_FALSE(cellHit(box, QPointF(box.left() + 0.5, box.top() + 0.5)));  // the cut corner
  EXPECT_FALSE(cellHit(box, QPointF(1, 1)));
}

// A loop swaps the summary for the loop text and sets the caption's flag, and waiting shows its
// own text. Other statuses keep the summary.
TEST(RouteRowRules, DotAndCaptionByStatus) {
  struct Case {
    RouteStatus status;
    StatusColor colour;
    RowCaption caption;
  };
  for (const auto& c : std::vector<Case>{{RouteStatus::active, StatusColor::green, {"All ch", false}},
                                         {RouteStatus::bypassed, StatusColor::orange, {"All ch", false}},
                                         {RouteStatus::loop, StatusColor::orange, {"Would create a feedback loop", true}},
                                         {RouteStatus::disabled, StatusColor::secondary, {"All ch", false}},
                                         {RouteStatus::waiting, StatusColor::secondary, {"Waiting for device", false}}}) {
    EXPECT_EQ(statusDotColour(c.status), c.colour);
    EXPECT_EQ(rowCaption(c.status, "All ch"), c.caption);
  }
  Route route;
  route.input = {1, "Keys"};
  route.output = {2, "<Synth>"};
  // The title uses the names as given, with <Synth> left unescaped.
  EXPECT_EQ(routeTitle(route), "Keys \u2192 <Synth>");
  EXPECT_EQ(dotFillOpacity(true), 1.0);
  EXPECT_EQ(dotFillOpacity(false), 0.75);
  EXPECT_EQ(dotRingOpacity(false), 0.0);
}

// Slider values round to the nearest multiple of 5, a half going up, and are held to 25–200, so 10
// gives 25 and 250 gives 200.
TEST(RouteInspectorRules, VelocityMovesInStepsOfFiveRoundingHalvesAwayFromZero) {
  for (const auto& [slider, stored] : std::vector<std::pair<double, int>>{
           {112.4, 110}, {112.5, 115}, {25, 25}, {200, 200}, {27.5, 30}, {27.4, 25}, {100, 100}, {10, 25}, {250, 200}})
    EXPECT_EQ(velocityScaleForSlider(slider), stored) << slider;
  // Stored values outside the slider's range sit at its ends, but the text shows them as stored.
  EXPECT_EQ(sliderPosition(300), 200);
  EXPECT_EQ(sliderPosition(5), 25);
  EXPECT_EQ(velocityText(300), "300%");  // shown as stored
}

// Transpose moves in single steps within −48..48. A value beyond the range steps to the nearer
// end, so 60 stepped down gives 48.
TEST(RouteInspectorRules, TransposeStepsStopAtTheEndsAndTextsAreSigned) {
  EXPECT_EQ(transposeText(5), "+5 st");
  EXPECT_EQ(transposeText(-12), "-12 st");
  EXPECT_EQ(transposeText(0), "0 st");
  EXPECT_EQ(steppedTranspose(47, 1), 48);
  EXPECT_EQ(steppedTranspose(48, 1), 48);
  EXPECT_EQ(steppedTranspose(-48, -1), -48);
  EXPECT_EQ(steppedTranspose(60, -1), 48);  // a stored value beyond the range steps into it
  EXPECT_FALSE(canStepTranspose(48, 1));
  EXPECT_TRUE(canStepTranspose(48, -1));
  // At or beyond an end, stepping further out is refused.
  EXPECT_FALSE(canStepTranspose(-60, -1));
}

// withGroup adds or removes a group, and removing one that is already off changes nothing.
TEST(RouteInspectorRules, GroupsLabelsAndLoopFooter) {
  MessageTypeSet types = MessageTypeSet::defaultRoute();
  types = withGroup(types, MessageGroup::sysex, true);
  EXPECT_TRUE(types.contains(MessageGroup::sysex));
  types = withGroup(types, MessageGroup::notes, false);
  types = withGroup(types, MessageGroup::notes, false);
  EXPECT_FALSE(types.contains(MessageGroup::notes));
  EXPECT_EQ(groupLabel(MessageGroup::system), "Clock & System");
  EXPECT_EQ(groupLabel(MessageGroup::pitchBend), "Pitch Bend");
  EXPECT_EQ(channelItemText(16), "Channel 16");
  // Without a reason, the footer opens with a generic sentence. With one, the reason leads and
  // gets a full stop.
  EXPECT_EQ(loopFooterText(std::nullopt),
            "This route would create a feedback loop. It won't run until you turn off or delete a route in the loop.");
  EXPECT_EQ(loopFooterText(std::string("Would loop forever: A \u2192 B \u2192 A")),
            "Would loop forever: A \u2192 B \u2192 A. It won't run until you turn off or delete a route in the loop.");
}

// A route with stored endpoint names, used to show where live names replace them.
Route newRoute() {
  Route route;
  route.input = {1, "Keys (stored)"};
  route.output = {2, "Synth (stored)"};
  return route;
}

TEST(FlowStripRules, ANewRouteAndItsEnds) {
  const Route route = newRoute();
  EndpointInfo keys{1, 10, "Keys", PortKind::usb, 0};
  // With a live endpoint the stage shows its name, and no input channel reads All channels.
  EXPECT_EQ(inputStage(route, &keys), (Stage{"Input", StageColour::green, "Keys", {"All channels"}}));
  EXPECT_EQ(inputStage(route, nullptr).headline, "Keys (stored)");
  // A new route's default types pass five of seven, blocking SysEx and Clock.
  EXPECT_EQ(filterStage(route.types),
            (Stage{"Filter", StageColour::orange, "5 of 7 types pass", {"Blocks SysEx, Clock"}}));
  EXPECT_EQ(transformStage(route),
            (Stage{"Transform", StageColour::bend, "No changes", {"Messages pass through as they are"}}));
  EndpointInfo synth{2, 20, "Synth", PortKind::usb, 0};
  // PortKind usb gives the USB line. With no live endpoint the stage shows the stored name and
  // Offline.
  EXPECT_EQ(outputStage(route, &synth), (Stage{"Output", StageColour::accent, "Synth", {"USB"}}));
  EXPECT_EQ(outputStage(route, nullptr), (Stage{"Output", StageColour::accent, "Synth (stored)", {"Offline"}}));
  Route onChannel = route;
  onChannel.channelIn = 3;
  // A set input channel replaces All channels.
  EXPECT_EQ(inputStage(onChannel, nullptr).lines, QStringList{"Channel 3"});
}

TEST(FlowStripRules, FilterAndTransformCounts) {
  // 127 passes all seven types and 0 none. With none, every blocked type is listed in a fixed
  // order.
  EXPECT_EQ(filterStage(MessageTypeSet{127}).headline, "7 of 7 types pass");
  EXPECT_EQ(filterStage(MessageTypeSet{127}).lines, QStringList{"Passes everything"});
  EXPECT_EQ(filterStage(MessageTypeSet{0}).headline, "0 of 7 types pass");
  EXPECT_EQ(filterStage(MessageTypeSet{0}).lines, QStringList{"Blocks Notes, CC, Bend, Aftertouch, Program, SysEx, Clock"});
  Route route = newRoute();
  route.channelOut = 5;
  route.transpose = -12;
  route.velocityScale = 80;
  // Each setting away from its default is one change, so output channel, transpose and velocity
  // make three.
  EXPECT_EQ(transformStage(route).headline, "3 changes");
  EXPECT_EQ(transformStage(route).lines,
            (QStringList{"Channel \u2192 5", "Transpose -12 semitones", "Velocity \u00D7 80%"}));
  Route up = newRoute();
  up.transpose = 7;
  // One change takes the singular, and a positive transpose is signed.
  EXPECT_EQ(transformStage(up).headline, "1 change");
  EXPECT_EQ(transformStage(up).lines, QStringList{"Transpose +7 semitones"});
}

TEST(FlowStripRules, StatusTexts) {
  // Loop and bypassed share orange, while disabled and waiting share the secondary colour.
  EXPECT_EQ(statusLabel(RouteStatus::active), (StatusLabel{"Active", StageColour::green}));
  EXPECT_EQ(statusLabel(RouteStatus::disabled), (StatusLabel{"Disabled", StageColour::secondary}));
  EXPECT_EQ(statusLabel(RouteStatus::bypassed), (StatusLabel{"Bypassed", StageColour::orange}));
  EXPECT_EQ(statusLabel(RouteStatus::waiting), (StatusLabel{"Waiting for device", StageColour::secondary}));
  EXPECT_EQ(statusLabel(RouteStatus::loop), (StatusLabel{"Would create a feedback loop", StageColour::orange}));
}

TEST(RoutingViewRules, PresetTextsNameTheBoundShortcuts) {
  const QString save = shortcutText(saveShortcut());
  // Save is bound to Ctrl+S.
  EXPECT_EQ(save, "Ctrl+S");
  EXPECT_EQ(saveHelpText("Default", true), "Save changes to \u201CDefault\u201D (" + save + ")");
  // Disabled, the button offers nothing: it says why.
  EXPECT_EQ(saveHelpText("Default", false), "Nothing to save: the routes are as \u201CDefault\u201D has them");
  EXPECT_EQ(bypassHelpText(false), "Pause every route at once (" + shortcutText(bypassShortcut()) + ")");
  EXPECT_EQ(bypassHelpText(true), "Resume all routes (" + shortcutText(bypassShortcut()) + ")");
  // Presets switch with Ctrl+Alt and a digit from 1 to 9.
  EXPECT_EQ(presetShortcutsText(), "Ctrl+Alt+1\u20139");
  EXPECT_EQ(presetMenuHelpText(), "Routing presets (Ctrl+Alt+1\u20139 to switch)");
  EXPECT_EQ(managerDescription(),
            "Rename a preset by editing its name. Drag to reorder; the first nine switch with Ctrl+Alt+1\u20139.");
  // Preset shortcuts count from 0: index 8 is Ctrl+Alt+9 and index 9 has none.
  EXPECT_TRUE(presetShortcut(9).isEmpty());
  EXPECT_EQ(shortcutText(presetShortcut(8)), "Ctrl+Alt+9");
}

TEST(RoutingViewRules, TitlesCountsAndMessages) {
  EXPECT_EQ(subtitleText("Default", true), "Preset \u201CDefault\u201D \u2014 Edited");
  EXPECT_EQ(subtitleText("Live", false), "Preset \u201CLive\u201D");
  EXPECT_EQ(presetLabel("Untitled", true), "Untitled \u2014 Edited");
  EXPECT_EQ(saveChangesTitle("Default"), "Save Changes to \u201CDefault\u201D");
  // One route takes the singular. Zero and more take the plural and their.
  EXPECT_EQ(saveAsNewMessage(1), "Saves 1 route with its filters and transforms.");
  EXPECT_EQ(saveAsNewMessage(3), "Saves 3 routes with their filters and transforms.");
  EXPECT_EQ(saveAsNewMessage(0), "Saves 0 routes with their filters and transforms.");
  EXPECT_EQ(routeCountText(1), "1 route");
  EXPECT_EQ(routeCountText(0), "0 routes");
  EXPECT_EQ(importedMessage(1), "Imported 1 preset.");
  EXPECT_EQ(importedMessage(0), "Imported 0 presets.");
  EXPECT_EQ(importFailedMessage("bad"), "Couldn't import: bad");
  EXPECT_EQ(exportFailedMessage("full"), "Couldn't export: full");
  EXPECT_EQ(helpLineText(false), "Inputs run down the left and outputs across the top. Click a cell to connect them.");
  EXPECT_EQ(helpLineText(true), "Click a cell to connect or disconnect. Right-click a route to edit or delete it.");
  // With the first flag set a pick does nothing. Otherwise the second flag chooses between asking
  // first and switching now.
  EXPECT_EQ(pickPreset(true, true), PresetPick::nothing);
  EXPECT_EQ(pickPreset(true, false), PresetPick::nothing);
  EXPECT_EQ(pickPreset(false, true), PresetPick::askFirst);
  EXPECT_EQ(pickPreset(false, false), PresetPick::switchNow);
}

}  // namespace
