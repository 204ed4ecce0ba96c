#pragma once
// Pure rules for naming ALSA sequencer ports to the engine: stable unique-ID
// keys and their hash, driver-owner texts, and errno to status mapping.

#include "platform/midi/MIDIServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace korvane::midi::alsa {

enum class Direction : std::uint8_t { source, destination };

// What the layer knows about a sequencer client, for classification and IDs.
struct ClientFacts {
  enum class Bridge : std::uint8_t { none, network, bluetooth };
  bool kernel = false;      // a kernel client (driver), as opposed to an application
  int card = -1;            // sound card number, -1 when none
  std::string name;         // client name (used only in keys, never in driver-owner texts)
  bool midiThrough = false; // the snd-seq-dummy loopback client
  // A card on USB: vendor:product from /proc/asound/cardN/usbid, and the
  // device's serial or else its USB path from sysfs.
  std::string usbID;
  std::string usbSerialOrPath;
  Bridge bridge = Bridge::none;  // an application known to stand for a network or Bluetooth device
};

// The driver-owner text of a device (an ALSA client), from fixed words only:
// "iac" for the loopback bus, "usb", "network", "bluetooth" as the engine's
// portKindForDriverOwner reads them; none for a plain application (it has no
// device, and its ports no entity).
std::optional<std::string> driverOwnerText(const ClientFacts& client);

// Whether a client's ports belong to an entity (and so a device).
bool hasEntity(const ClientFacts& client);

// The client is a known network bridge by its client or process name.
ClientFacts::Bridge bridgeForNames(std::string_view clientName, std::string_view processName);

// The stable key an endpoint's unique ID is hashed from.
std::string uniqueIDKey(const ClientFacts& client, int port, std::string_view portName, Direction direction);

// 32-bit FNV-1a of the key, as a signed ID, never 0.
std::int32_t hashUniqueID(std::string_view key);

// The ID for `key` not yet in `taken` (rehashing with a counter on
// collision), added to `taken`.
std::int32_t assignUniqueID(std::string_view key, std::unordered_set<std::int32_t>& taken);

// A sequencer address as one key: client << 8 | port.
constexpr std::uint32_t addressKey(int client, int port) {
  return (static_cast<std::uint32_t>(client) << 8) | static_cast<std::uint32_t>(port & 0xFF);
}

// A port name as shown: kernel clients pad names with blanks.
std::string trimmedName(std::string_view name);

// An ALSA error (negative errno, as the library returns) as a status.
Status statusFromErrno(int error);

}  // namespace korvane::midi::alsa
