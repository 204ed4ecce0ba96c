#pragma once
// How the application sees the machine's MIDI endpoints: one record per
// listed endpoint, its kind of connection, and persisted port references.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/midi/MIDIServices.h"

namespace korvane {

enum class PortKind { usb, network, bluetooth, iac, virtualPort, app, other };

std::string_view rawValue(PortKind kind);  // "usb", "network", ..., "virtual", "app", "other"
std::optional<PortKind> portKindFromRaw(std::string_view text);
// The kind as users read it, wherever a port's kind is shown as text: "USB", "Network",
// "Bluetooth", "Virtual · Loopback" (the kernel's "Midi Through" port and other loopback
// ports), "Virtual", "Virtual · this app", "MIDI".
std::string_view kindDisplayText(PortKind kind);

struct EndpointInfo {
  std::int32_t uniqueID = 0;
  midi::ObjectRef ref = 0;
  std::string name;
  PortKind kind = PortKind::other;
  midi::ObjectRef entity = 0;

  friend bool operator==(const EndpointInfo&, const EndpointInfo&) = default;
};

struct PortRef {
  std::int32_t uniqueID = 0;
  std::string name;

  friend bool operator==(const PortRef&, const PortRef&) = default;
};

PortKind portKindForDriverOwner(std::string_view driverOwner);

std::optional<EndpointInfo> endpointInfo(midi::MIDIServices& services, midi::ObjectRef ref,
                                         std::optional<PortKind> kindOverride = std::nullopt);
std::vector<EndpointInfo> listSources(midi::MIDIServices& services);
std::vector<EndpointInfo> listDestinations(midi::MIDIServices& services);

const EndpointInfo* resolveEndpoint(const PortRef& ref, const std::vector<EndpointInfo>& among);

}  // namespace korvane

// Equal kinds hash alike, over the raw text.
namespace std {
template <>
struct hash<korvane::PortKind> {
  std::size_t operator()(korvane::PortKind kind) const noexcept {
    return std::hash<std::string_view>{}(korvane::rawValue(kind));
  }
};
}  // namespace std

// Combines all five fields in field order.
namespace std {
template <>
struct hash<korvane::EndpointInfo> {
  std::size_t operator()(const korvane::EndpointInfo& info) const noexcept {
    std::size_t seed = std::hash<std::int32_t>{}(info.uniqueID);
    const auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::uint32_t>{}(info.ref));
    combine(std::hash<std::string>{}(info.name));
    combine(std::hash<korvane::PortKind>{}(info.kind));
    combine(std::hash<std::uint32_t>{}(info.entity));
    return seed;
  }
};
}  // namespace std

namespace std {
template <>
struct hash<korvane::PortRef> {
  std::size_t operator()(const korvane::PortRef& ref) const noexcept {
    return std::hash<std::string>{}(ref.name) * 31u ^ std::hash<std::int32_t>{}(ref.uniqueID);
  }
};
}  // namespace std
