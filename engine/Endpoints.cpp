/*
 * Turns the endpoints the MIDI services list into EndpointInfo records and classifies each one's
 * kind of connection. It also maps kinds to their stored and display text, and finds a persisted
 * port reference among listed endpoints. listSources and listDestinations share listEndpoints,
 * which calls endpointInfo for each listed ref. endpointInfo reads the unique ID, the name, the
 * entity and then the device, falling back to a default whenever a read fails.
 */
#include "engine/Endpoints.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// Index order matches the PortKind enum, so a kind's numeric value is its index here; rawValue and
// portKindFromRaw both rely on that order.
constexpr std::array<std::string_view, 7> portKindNames = {"usb", "network", "bluetooth", "iac",
                                                           "virtual", "app", "other"};

// Lowers only ASCII A to Z; every other byte, including multi-byte UTF-8, is left unchanged.
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Any status other than ok gives nullopt, while a string read with ok is kept even when empty.
std::optional<std::string> readString(midi::MIDIServices& services, midi::ObjectRef object,
                                      midi::StringProperty property) {
  std::string value;
  if (services.getStringProperty(object, property, value) != midi::status::ok) return std::nullopt;
  return value;
}

// The shared body of listSources and listDestinations.
template <typename Count, typename Get>
std::vector<EndpointInfo> listEndpoints(midi::MIDIServices& services, Count count, Get get) {
  std::vector<EndpointInfo> list;
  const std::size_t n = count();
  if (n == 0) return list;
  list.reserve(n);
  for (std::size_t index = 0; index < n; ++index) {
    const midi::ObjectRef ref = get(index);
    // Refs of 0 and endpoints whose info can't be read are skipped, so the list may be shorter
    // than the count.
    if (ref == 0) continue;
    if (auto info = endpointInfo(services, ref)) list.push_back(std::move(*info));
  }
  return list;
}

}  // namespace

std::string_view kindDisplayText(PortKind kind) {
  switch (kind) {
    case PortKind::usb: return "USB";
    case PortKind::network: return "Network";
    case PortKind::bluetooth: return "Bluetooth";
    case PortKind::iac: return "Virtual \u00B7 Loopback";
    case PortKind::virtualPort: return "Virtual";
    case PortKind::app: return "Virtual \u00B7 this app";
    case PortKind::other: break;
  }
  return "MIDI";
}

std::string_view rawValue(PortKind kind) {
  const auto raw = static_cast<std::size_t>(kind);
  // A value outside the table maps to "other", the table's last entry.
  return raw < portKindNames.size() ? portKindNames[raw] : portKindNames.back();
}

std::optional<PortKind> portKindFromRaw(std::string_view text) {
  for (std::size_t i = 0; i < portKindNames.size(); ++i) {
    if (portKindNames[i] == text) return static_cast<PortKind>(i);
  }
  return std::nullopt;
}

PortKind portKindForDriverOwner(std::string_view driverOwner) {
  const std::string owner = asciiLower(driverOwner);
  // First match wins, so order matters: for owner "SomeUSBBLEDriver", lowered to
  // "someusbbledriver", the bluetooth test matches on the "bledriver" suffix before the usb test
  // is reached.
  if (contains(owner, "iac")) return PortKind::iac;
  if (contains(owner, "rtp")) return PortKind::network;
  if (contains(owner, "network")) return PortKind::network;
  if (contains(owner, "bluetooth") || endsWith(owner, "bledriver")) return PortKind::bluetooth;
  if (contains(owner, "usb")) return PortKind::usb;
  return PortKind::other;
}

std::optional<EndpointInfo> endpointInfo(midi::MIDIServices& services, midi::ObjectRef ref,
                                         std::optional<PortKind> kindOverride) {
  if (ref == 0) return std::nullopt;
  EndpointInfo info;
  info.ref = ref;

  std::int32_t uniqueID = 0;
  // The unique ID stays 0 when the read fails.
  if (services.getIntegerProperty(ref, midi::IntegerProperty::uniqueID, uniqueID) == midi::status::ok) {
    info.uniqueID = uniqueID;
  }

  // Prefers the display name, then the plain name, then a fixed placeholder.
  if (auto name = readString(services, ref, midi::StringProperty::displayName)) {
    info.name = std::move(*name);
  } else if (auto plain = readString(services, ref, midi::StringProperty::name)) {
    info.name = std::move(*plain);
  } else {
    info.name = "Unnamed port";
  }

  midi::ObjectRef entity = 0;
  // An endpoint without an entity counts as virtual unless the caller overrides its kind.
  if (services.endpointEntity(ref, entity) != midi::status::ok || entity == 0) {
    info.kind = kindOverride.value_or(PortKind::virtualPort);
    info.entity = 0;
    return info;
  }
  info.entity = entity;

  PortKind computed = PortKind::other;
  midi::ObjectRef device = 0;
  // Without a device, the kind stays other; without a driver owner, the empty string is
  // classified, which also gives other.
  if (services.entityDevice(entity, device) == midi::status::ok && device != 0) {
    const auto owner = readString(services, device, midi::StringProperty::driverOwner);
    computed = portKindForDriverOwner(owner.value_or(std::string()));
  }
  info.kind = kindOverride.value_or(computed);
  return info;
}

std::vector<EndpointInfo> listSources(midi::MIDIServices& services) {
  return listEndpoints(
      services, [&] { return services.sourceCount(); }, [&](std::size_t index) { return services.source(index); });
}

std::vector<EndpointInfo> listDestinations(midi::MIDIServices& services) {
  return listEndpoints(
      services, [&] { return services.destinationCount(); },
      [&](std::size_t index) { return services.destination(index); });
}

// A unique ID match is tried over the whole list before any name match; in each pass the first hit
// is returned.
const EndpointInfo* resolveEndpoint(const PortRef& ref, const std::vector<EndpointInfo>& among) {
  if (among.empty()) return nullptr;
  const auto byID = std::find_if(among.begin(), among.end(),
                                 [&](const EndpointInfo& info) { return info.uniqueID == ref.uniqueID; });
  if (byID != among.end()) return &*byID;
  const auto byName =
      std::find_if(among.begin(), among.end(), [&](const EndpointInfo& info) { return info.name == ref.name; });
  if (byName != among.end()) return &*byName;
  return nullptr;
}

}  // namespace korvane
