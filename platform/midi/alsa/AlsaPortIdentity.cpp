/*
 * Implements the pure naming rules: it classifies a client into a driver-owner text, spots network
 * and Bluetooth bridges from lowercased names, builds the key an endpoint's unique ID comes from,
 * hashes it with FNV-1a and maps errno values to statuses. assignUniqueID builds on hashUniqueID,
 * and IDs come out distinct only among callers sharing one `taken` set.
 */
#include "platform/midi/alsa/AlsaPortIdentity.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace korvane::midi::alsa {

namespace {
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
}  // namespace

std::optional<std::string> driverOwnerText(const ClientFacts& client) {
  // Order decides the class: a kernel client never counts as a bridge, and Midi Through wins over
  // any card number it has.
  if (client.kernel) {
    if (client.midiThrough) return std::string("alsa.seq.iac.loopback");
    if (client.card >= 0) return std::string(client.usbID.empty() ? "alsa.card" : "alsa.usb.card");
    return std::string("alsa.kernel");
  }
  switch (client.bridge) {
    case ClientFacts::Bridge::network: return std::string("alsa.network.bridge");
    case ClientFacts::Bridge::bluetooth: return std::string("alsa.bluetooth.bridge");
    case ClientFacts::Bridge::none: break;
  }
  return std::nullopt;
}

bool hasEntity(const ClientFacts& client) { return driverOwnerText(client).has_value(); }

ClientFacts::Bridge bridgeForNames(std::string_view clientName, std::string_view processName) {
  const std::string client = lowered(clientName);
  const std::string process = lowered(processName);
  // The client name matches by substring but the process name only exactly, e.g. client "RTPMidi
  // Session" lowers to contain "rtpmidi" and counts as a network bridge.
  for (const char* bridge : {"rtpmidid", "qmidinet", "rtpmidi"}) {
    if (process == bridge || client.find(bridge) != std::string::npos) return ClientFacts::Bridge::network;
  }
  if (process == "bluetoothd") return ClientFacts::Bridge::bluetooth;
  return ClientFacts::Bridge::none;
}

std::string uniqueIDKey(const ClientFacts& client, int port, std::string_view portName, Direction direction) {
  // Appended piece by piece: GCC 12 at -O3 takes `"literal" + std::string&&` for an overlapping copy.
  std::string tail(":");
  tail += std::to_string(port);
  tail += direction == Direction::source ? ":out" : ":in";
  // USB keys hold vendor:product and serial or path but no card number, e.g. port 0 of kernel
  // client "X" as a source gives "kernel:X:0:out".
  if (client.kernel && !client.usbID.empty()) return "usb:" + client.usbID + ":" + client.usbSerialOrPath + tail;
  if (client.kernel) return "kernel:" + client.name + tail;
  return "app:" + client.name + ":" + std::string(portName) + tail;
}

std::int32_t hashUniqueID(std::string_view key) {
  std::uint32_t hash = 2166136261u;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  // Keeps 0 out of the IDs.
  if (hash == 0) hash = 1;
  return static_cast<std::int32_t>(hash);
}

std::int32_t assignUniqueID(std::string_view key, std::unordered_set<std::int32_t>& taken) {
  std::int32_t id = hashUniqueID(key);
  // A taken hash is retried as key + "#1", "#2" and so on until one is free.
  for (unsigned attempt = 1; taken.count(id) != 0; ++attempt) {
    id = hashUniqueID(std::string(key) + "#" + std::to_string(attempt));
  }
  taken.insert(id);
  return id;
}

std::string trimmedName(std::string_view name) {
  // "Port   " becomes "Port"; a name of only blanks becomes empty.
  const auto end = name.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(name.substr(0, end + 1));
}

Status statusFromErrno(int error) {
  // Takes the error with either sign; any error not listed becomes sendFailed.
  switch (error < 0 ? -error : error) {
    case 0: return status::ok;
    case ENOENT: return status::objectNotFound;
    case ENXIO:
    case ENODEV: return status::serviceUnavailable;
    case EPERM:
    case EACCES: return status::notPermitted;
    case EINVAL: return status::invalidPort;
    case EEXIST: return status::idNotUnique;
    default: return status::sendFailed;
  }
}

}  // namespace korvane::midi::alsa
