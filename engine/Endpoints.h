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

template <>
struct std::hash<korvane::PortRef> {
  std::size_t operator()(const korvane::PortRef& ref) const noexcept {
    return std::hash<std::string>{}(ref.name) * 31u ^ std::hash<std::int32_t>{}(ref.uniqueID);
  }
};
