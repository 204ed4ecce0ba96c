/*
 * Tests the message model: raw values outside the enumerations convert to nothing, every kind
 * ordered at or after timeCode belongs to the system group, and the default route set passes
 * channel messages but not SysEx or system ones.
 */
#include <gtest/gtest.h>

#include "engine/MessageModel.h"

namespace korvane {
namespace {

TEST(MessageModel, RawValuesOutsideTheEnumerationsGiveNothing) {
  EXPECT_FALSE(messageKindFromRaw(19));
  EXPECT_FALSE(messageGroupFromRaw(7));
  // Lowercase "c4" is refused here, while "C3" maps to MiddleC::c3.
  EXPECT_FALSE(middleCFromRaw("c4"));
  EXPECT_EQ(middleCFromRaw("C3"), MiddleC::c3);
}

TEST(MessageModel, EveryKindFromTimeCodeUpIsSystem) {
  for (auto kind : allMessageKinds) {
    // Comparing underlying integers relies on the enumerators' declared order.
    if (static_cast<int>(kind) >= static_cast<int>(MessageKind::timeCode)) {
      EXPECT_EQ(groupOf(kind), MessageGroup::system);
    }
  }
  EXPECT_EQ(groupOf(MessageKind::polyPressure), MessageGroup::aftertouch);
  EXPECT_EQ(groupOf(MessageKind::channelPressure), MessageGroup::aftertouch);
}

TEST(MessageModel, DefaultRouteSetPassesEverythingButSysExAndSystem) {
  const auto set = MessageTypeSet::defaultRoute();
  EXPECT_TRUE(set.passes(MessageKind::noteOn));
  EXPECT_TRUE(set.passes(MessageKind::programChange));
  EXPECT_FALSE(set.passes(MessageKind::sysex));
  EXPECT_FALSE(set.passes(MessageKind::clock));
  // Pins the raw value of a two-group set.
  EXPECT_EQ(MessageTypeSet::of({MessageGroup::notes, MessageGroup::system}).rawValue, 65);
}

}  // namespace
}  // namespace korvane
