#pragma once
// Pure rules of the Monitor inspector: the info cells, the raw
// bytes box, the route-hit rows and the channel and rate texts of one entry.

#include <QString>

#include <array>

#include "components/Colors.h"
#include "engine/LogEntry.h"

namespace korvane::monitor {

struct InfoCell {
  QString label;
  QString value;
  bool monospaced = false;
  friend bool operator==(const InfoCell&, const InfoCell&) = default;
};
// Source, Channel, Time, Status: two rows of two.
std::array<InfoCell, 4> infoCells(const LogEntry& entry);
// "0xF8"; "0x00" when the entry has no bytes.
QString statusByteText(const LogEntry& entry);

inline constexpr std::size_t rawBoxByteLimit = 512;
// Every byte up to the first 512, then " …" when there are more.
QString rawBoxText(const LogEntry& entry);

QString noSelectionText();
QString notRoutedText();
QString notRoutedHelpText(const LogEntry& entry);

// The colour of a route hit's second line: its delivery's (deliveryTone).
StatusColor routeHitTone(const RouteHit::Delivery& delivery);
// deliveryLabel " · " detail.
QString routeHitSubtitle(const RouteHit& hit);

// "Channel 3, active".
QString channelCellAccessibleName(int channel, bool active);
// "128 msg/s".
QString rateText(int messagesPerSecond);
// "64 / 127".
QString meterValueText(int value);
QString sparklineAccessibleName();

}  // namespace korvane::monitor
