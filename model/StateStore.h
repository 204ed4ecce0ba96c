#pragma once
// The state file and the preset exchange file: JSON encoding
// and strict decoding of the persisted records, the atomic writer and the
// preset importer.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

#include "model/Records.h"

namespace korvane::StateStore {

// A read, decode or write failure; what() is the user-facing description.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }
};

inline constexpr qint64 maxImportSize = 16 * 1024 * 1024;

// <folder>/state.json
QString fileURL(const QString& folder);

// Sorted keys, pretty-printed; absent optionals omitted; upper-case UUIDs.
QByteArray encodeState(const PersistedState& state);
// Throws Error on malformed JSON, a missing required key, a wrong type, a unique ID
// beyond 32 bits, a type mask beyond 0-255 or a UUID that does not parse. The plain
// integers (transpose, velocity scale, channels, pad notes) take any whole number,
// saturated to 32 bits; their users clamp them to their own ranges.
PersistedState decodeState(const QByteArray& data);

// Creates the folder, encodes, writes atomically (writeAtomically). Throws Error;
// the previous file then stays as it was.
void save(const PersistedState& state, const QString& folder);
// Removes the temporary files of saves that were killed midway (removeLeftovers: only
// files Korvane named so, never a user's copy). Only the holder of the folder's lock may call it: another process's save
// may be under way. Returns how many were removed.
int removeLeftoverTemporaryFiles(const QString& folder);

// The preset exchange file: {"format": "korvane-presets", "presets": [...], "version": 1}.
QByteArray exportPresets(const std::vector<RoutePreset>& presets);
// Decodes a preset file and gives every preset and every route a fresh ID.
// Throws Error (files over 16 MiB are refused before decoding).
std::vector<RoutePreset> importPresets(const QByteArray& data);

// Strict UUID text: 36 characters, hyphenated, hexadecimal of either case, no braces.
std::optional<QUuid> parseUuid(const QString& text);
QString uuidText(const QUuid& uuid);  // upper case, no braces

}  // namespace korvane::StateStore
