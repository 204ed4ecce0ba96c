/*
 * Turns the persisted records into JSON and reads them back strictly. Each encoder builds a
 * QJsonObject per record, and toText prints the top-level object with sorted keys. Each decoder
 * walks the parsed object top-down, passing a path such as "presets[2].routes[0].input" to the as*
 * checkers. The first wrong value throws Error with a translated sentence naming that path. save
 * and the preset exchange functions wrap this with folder creation, an atomic write, a size limit
 * and fresh IDs.
 */
#include "model/StateStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/AtomicWrite.h"

namespace korvane::StateStore {

namespace {

// ---- encoding ----

QJsonObject encodePort(const PortRef& port) {
  QJsonObject object;
  object.insert(QStringLiteral("name"), QString::fromStdString(port.name));
  object.insert(QStringLiteral("uniqueID"), port.uniqueID);
  return object;
}

QJsonObject encodeRoute(const Route& route) {
  QJsonObject object;
  // An absent channel is left out of the object, not written as null; decodeRoute reads an absent
  // key and a null the same way.
  if (route.channelIn) object.insert(QStringLiteral("channelIn"), *route.channelIn);
  if (route.channelOut) object.insert(QStringLiteral("channelOut"), *route.channelOut);
  object.insert(QStringLiteral("id"), uuidText(route.id));
  object.insert(QStringLiteral("input"), encodePort(route.input));
  object.insert(QStringLiteral("isEnabled"), route.isEnabled);
  object.insert(QStringLiteral("output"), encodePort(route.output));
  object.insert(QStringLiteral("transpose"), route.transpose);
  // The type mask is stored as its plain integer; decodeRoute accepts it back only within 0 to 255
  // before narrowing it to eight bits.
  object.insert(QStringLiteral("types"), static_cast<int>(route.types.rawValue));
  object.insert(QStringLiteral("velocityScale"), route.velocityScale);
  return object;
}

QJsonArray encodeRoutes(const std::vector<Route>& routes) {
  QJsonArray array;
  for (const auto& route : routes) array.append(encodeRoute(route));
  return array;
}

QJsonObject encodePreset(const RoutePreset& preset) {
  QJsonObject object;
  object.insert(QStringLiteral("id"), uuidText(preset.id));
  object.insert(QStringLiteral("name"), QString::fromStdString(preset.name));
  object.insert(QStringLiteral("routes"), encodeRoutes(preset.routes));
  return object;
}

QJsonArray encodePresets(const std::vector<RoutePreset>& presets) {
  QJsonArray array;
  for (const auto& preset : presets) array.append(encodePreset(preset));
  return array;
}

QJsonObject encodePad(const Pad& pad) {
  QJsonObject object;
  object.insert(QStringLiteral("id"), uuidText(pad.id));
  object.insert(QStringLiteral("name"), QString::fromStdString(pad.name));
  QJsonArray notes;
  // Notes are written as they stand, with no clamping, so a pad keeps whatever integers it held.
  for (int note : pad.notes) notes.append(note);
  object.insert(QStringLiteral("notes"), notes);
  return object;
}

// QJsonObject keeps its keys sorted, so the text has sorted keys at every level.
QByteArray toText(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Indented); }

// ---- decoding ----

[[noreturn]] void fail(const QString& text) { throw Error(text.toStdString()); }

// `problem`: a sentence about the value at `path` (its %1), marked with QT_TRANSLATE_NOOP.
[[noreturn]] void fail(const QString& path, const char* problem) {
  // The problem text is only marked for translation where it is written; it is translated here at
  // throw time, and its %1 is replaced by the path.
  fail(QCoreApplication::translate("StateStore", problem).arg(path));
}

// Joins a path and a key. An empty root gives the bare key: "" and "presets" gives "presets",
// while "presets[0]" and "id" gives "presets[0].id".
QString keyPath(const QString& path, const QString& key) { return path.isEmpty() ? key : path + u'.' + key; }

// Only absence fails here. A key present with null passes through and is then refused by the type
// check that follows, so required fields can't be null.
const QJsonValue required(const QJsonObject& object, const QString& path, const QString& key) {
  const auto found = object.constFind(key);
  if (found == object.constEnd())
    fail(keyPath(path, key), QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 is missing."));
  return found.value();
}

// Absent and null both read as none.
std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key) {
  const auto found = object.constFind(key);
  // Treating null as none lets a file that spells out "channelIn": null read the same as one that
  // omits it.
  if (found == object.constEnd() || found.value().isNull()) return std::nullopt;
  return found.value();
}

QJsonObject asObject(const QJsonValue& value, const QString& path) {
  if (!value.isObject()) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't an object."));
  return value.toObject();
}

QJsonArray asArray(const QJsonValue& value, const QString& path) {
  if (!value.isArray()) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't an array."));
  return value.toArray();
}

QString asString(const QJsonValue& value, const QString& path) {
  if (!value.isString()) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't a string."));
  return value.toString();
}

bool asBool(const QJsonValue& value, const QString& path) {
  if (!value.isBool()) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't true or false."));
  return value.toBool();
}

// A JSON number that is a whole number within [low, high]; a Bool is never a number.
std::int64_t asInteger(const QJsonValue& value, const QString& path, std::int64_t low, std::int64_t high) {
  // QJsonValue reports every JSON number as a double, so this single test accepts integers and
  // rejects strings, booleans and null.
  if (!value.isDouble()) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't a number."));
  const double number = value.toDouble();
  // Rejects infinities and fractions. For example, 3.5 fails here, while 3.0 passes on as the
  // whole number 3.
  if (!std::isfinite(number) || std::trunc(number) != number)
    fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't a whole number."));
  // The bounds are checked on the double first. For example, a type mask of 256 fails here before
  // any integer conversion is made.
  if (number < static_cast<double>(low) || number > static_cast<double>(high))
    fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 is out of range."));
  // The integer actually returned is checked again against the same bounds, so the result handed
  // back never lies outside [low, high].
  const std::int64_t integer = value.toInteger(static_cast<qint64>(number));
  if (integer < low || integer > high)
    fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 is out of range."));
  return integer;
}

constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t asInt32(const QJsonValue& value, const QString& path) {
  // Used for unique IDs and virtual endpoint IDs, which must fit 32 bits exactly; a larger value
  // throws rather than saturating.
  return static_cast<std::int32_t>(asInteger(value, path, int32Min, int32Max));
}

// Fields that hold a plain integer (transpose, velocity scale, channels, pad notes): any
// whole number JSON can hold is read, saturated to 32 bits; where a value is used it is
// clamped to its own range, so a hand-edited file with a huge value stays readable.
std::int32_t asPlainInt(const QJsonValue& value, const QString& path) {
  if (!value.isDouble()) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't a number."));
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::trunc(number) != number)
    fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't a whole number."));
  // Saturates instead of failing. For example, 1e12 reads as 2147483647 and -1e12 as -2147483648,
  // and the endpoints map to themselves because of the <= and >=. Every value that reaches the
  // final cast therefore lies strictly inside the 32-bit range.
  if (number <= static_cast<double>(int32Min)) return static_cast<std::int32_t>(int32Min);
  if (number >= static_cast<double>(int32Max)) return static_cast<std::int32_t>(int32Max);
  return static_cast<std::int32_t>(number);
}

QUuid asUuid(const QJsonValue& value, const QString& path) {
  const auto uuid = parseUuid(asString(value, path));
  if (!uuid) fail(path, QT_TRANSLATE_NOOP("StateStore", "The data isn't valid: %1 isn't a UUID."));
  return *uuid;
}

PortRef decodePort(const QJsonValue& value, const QString& path) {
  const QJsonObject object = asObject(value, path);
  PortRef port;
  // uniqueID is read before name, so a port missing both reports the uniqueID path.
  port.uniqueID = asInt32(required(object, path, QStringLiteral("uniqueID")), keyPath(path, QStringLiteral("uniqueID")));
  port.name = asString(required(object, path, QStringLiteral("name")), keyPath(path, QStringLiteral("name"))).toStdString();
  return port;
}

Route decodeRoute(const QJsonValue& value, const QString& path) {
  const QJsonObject object = asObject(value, path);
  // Both helpers capture object and path, so each field below names its full path, such as
  // "workingRoutes[3].transpose", in any error.
  const auto field = [&](const char* key) { return required(object, path, QString::fromLatin1(key)); };
  const auto at = [&](const char* key) { return keyPath(path, QString::fromLatin1(key)); };
  Route route;
  route.id = asUuid(field("id"), at("id"));
  route.input = decodePort(field("input"), at("input"));
  route.output = decodePort(field("output"), at("output"));
  // Fields are read in this order and the first bad one throws, so the order fixes which problem a
  // user sees first.
  route.isEnabled = asBool(field("isEnabled"), at("isEnabled"));
  // Channels are read as plain integers with no 1 to 16 check here; any whole number is kept,
  // saturated, for later clamping.
  if (const auto channel = optional(object, QStringLiteral("channelIn"))) route.channelIn = asPlainInt(*channel, at("channelIn"));
  if (const auto channel = optional(object, QStringLiteral("channelOut")))
    route.channelOut = asPlainInt(*channel, at("channelOut"));
  // The cast to eight bits is exact because asInteger has already limited the value to 0 to 255.
  route.types.rawValue = static_cast<std::uint8_t>(asInteger(field("types"), at("types"), 0, 255));
  route.transpose = asPlainInt(field("transpose"), at("transpose"));
  route.velocityScale = asPlainInt(field("velocityScale"), at("velocityScale"));
  return route;
}

std::vector<Route> decodeRoutes(const QJsonValue& value, const QString& path) {
  const QJsonArray array = asArray(value, path);
  std::vector<Route> routes;
  routes.reserve(static_cast<std::size_t>(array.size()));
  // Each element gets an indexed path, such as "presets[1].routes[0]", so an error points at the
  // exact route.
  for (qsizetype i = 0; i < array.size(); ++i) routes.push_back(decodeRoute(array[i], path + QStringLiteral("[%1]").arg(i)));
  return routes;
}

RoutePreset decodePreset(const QJsonValue& value, const QString& path) {
  const QJsonObject object = asObject(value, path);
  RoutePreset preset;
  preset.id = asUuid(required(object, path, QStringLiteral("id")), keyPath(path, QStringLiteral("id")));
  preset.name = asString(required(object, path, QStringLiteral("name")), keyPath(path, QStringLiteral("name"))).toStdString();
  // A preset must carry a routes array, although the array may be empty.
  preset.routes = decodeRoutes(required(object, path, QStringLiteral("routes")), keyPath(path, QStringLiteral("routes")));
  return preset;
}

std::vector<RoutePreset> decodePresets(const QJsonValue& value, const QString& path) {
  const QJsonArray array = asArray(value, path);
  std::vector<RoutePreset> presets;
  presets.reserve(static_cast<std::size_t>(array.size()));
  for (qsizetype i = 0; i < array.size(); ++i)
    presets.push_back(decodePreset(array[i], path + QStringLiteral("[%1]").arg(i)));
  return presets;
}

Pad decodePad(const QJsonValue& value, const QString& path) {
  const QJsonObject object = asObject(value, path);
  Pad pad;
  pad.id = asUuid(required(object, path, QStringLiteral("id")), keyPath(path, QStringLiteral("id")));
  pad.name = asString(required(object, path, QStringLiteral("name")), keyPath(path, QStringLiteral("name"))).toStdString();
  const QString notesPath = keyPath(path, QStringLiteral("notes"));
  const QJsonArray notes = asArray(required(object, path, QStringLiteral("notes")), notesPath);
  // Each note is read with asPlainInt, so a note of 300 is kept as 300 here; no MIDI range check
  // happens at load.
  for (qsizetype i = 0; i < notes.size(); ++i) pad.notes.push_back(asPlainInt(notes[i], notesPath + QStringLiteral("[%1]").arg(i)));
  return pad;
}

QJsonObject parseObject(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  // A syntax error is reported with Qt's own description and the byte offset where parsing
  // stopped.
  if (error.error != QJsonParseError::NoError)
    fail(QCoreApplication::translate("StateStore", "The data isn't valid JSON (%1 at offset %2).")
             .arg(error.errorString())
             .arg(error.offset));
  // Valid JSON whose top level is an array or a scalar is refused here, before any key is looked
  // up.
  if (!document.isObject())
    fail(QCoreApplication::translate("StateStore", "The data isn't valid: the top level isn't an object."));
  return document.object();
}

bool isHex(QChar c) {
  // Only the ASCII ranges count, so other Unicode digits or letters make the UUID text invalid.
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<QUuid> parseUuid(const QString& text) {
  // The fixed length of 36 refuses the braced form of 38 characters and any other text
  // QUuid::fromString might otherwise take. The loop then demands hyphens exactly at 8, 13, 18 and
  // 23 and hexadecimal everywhere else.
  if (text.size() != 36) return std::nullopt;
  for (qsizetype i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != u'-' : !isHex(text[i])) return std::nullopt;
  }
  return QUuid::fromString(text);
}

// Upper case here and either case in parseUuid lets every written ID read back unchanged.
QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString fileURL(const QString& folder) { return QDir(folder).filePath(QStringLiteral("state.json")); }

QByteArray encodeState(const PersistedState& state) {
  QJsonObject object;
  // With no current preset the key is omitted; decodeState treats an absent key and a null one as
  // none.
  if (state.currentPresetID) object.insert(QStringLiteral("currentPresetID"), uuidText(*state.currentPresetID));
  QJsonArray disabled;
  for (auto id : state.monitorDisabledInputs) disabled.append(id);
  object.insert(QStringLiteral("monitorDisabledInputs"), disabled);
  QJsonArray pads;
  for (const auto& pad : state.pads) pads.append(encodePad(pad));
  object.insert(QStringLiteral("pads"), pads);
  object.insert(QStringLiteral("presets"), encodePresets(state.presets));
  object.insert(QStringLiteral("routingBypassed"), state.routingBypassed);
  object.insert(QStringLiteral("virtualDestinationID"), state.virtualDestinationID);
  object.insert(QStringLiteral("virtualSourceID"), state.virtualSourceID);
  object.insert(QStringLiteral("workingRoutes"), encodeRoutes(state.workingRoutes));
  // Insertion order doesn't matter, because QJsonObject sorts its keys. Equal states therefore
  // give byte-identical text.
  return toText(object);
}

PersistedState decodeState(const QByteArray& data) {
  const QJsonObject object = parseObject(data);
  // The empty root makes keyPath give bare top-level names in error messages.
  const QString root;
  const auto field = [&](const char* key) { return required(object, root, QString::fromLatin1(key)); };
  PersistedState state;
  if (const auto current = optional(object, QStringLiteral("currentPresetID")))
    state.currentPresetID = asUuid(*current, QStringLiteral("currentPresetID"));
  const QJsonArray disabled = asArray(field("monitorDisabledInputs"), QStringLiteral("monitorDisabledInputs"));
  for (qsizetype i = 0; i < disabled.size(); ++i)
    state.monitorDisabledInputs.push_back(asInt32(disabled[i], QStringLiteral("monitorDisabledInputs[%1]").arg(i)));
  const QJsonArray pads = asArray(field("pads"), QStringLiteral("pads"));
  for (qsizetype i = 0; i < pads.size(); ++i) state.pads.push_back(decodePad(pads[i], QStringLiteral("pads[%1]").arg(i)));
  // Every key but currentPresetID is required, so a file missing any one of them fails as a whole
  // rather than loading in part.
  state.presets = decodePresets(field("presets"), QStringLiteral("presets"));
  state.routingBypassed = asBool(field("routingBypassed"), QStringLiteral("routingBypassed"));
  state.virtualDestinationID = asInt32(field("virtualDestinationID"), QStringLiteral("virtualDestinationID"));
  state.virtualSourceID = asInt32(field("virtualSourceID"), QStringLiteral("virtualSourceID"));
  state.workingRoutes = decodeRoutes(field("workingRoutes"), QStringLiteral("workingRoutes"));
  return state;
}

void save(const PersistedState& state, const QString& folder) {
  QString reason;
  if (!makeFolder(folder, &reason))
    fail(QCoreApplication::translate("StateStore", "the folder can't be created (%1)").arg(reason));
  if (!writeAtomically(fileURL(folder), encodeState(state), &reason)) throw Error(reason.toStdString());
}

// The leftovers are looked for next to the state file's own path.
int removeLeftoverTemporaryFiles(const QString& folder) { return removeLeftovers(fileURL(folder)); }

QByteArray exportPresets(const std::vector<RoutePreset>& presets) {
  QJsonObject object;
  object.insert(QStringLiteral("format"), QStringLiteral("korvane-presets"));
  object.insert(QStringLiteral("presets"), encodePresets(presets));
  // The version is always written as 1, and importPresets accepts any whole number there.
  object.insert(QStringLiteral("version"), 1);
  return toText(object);
}

std::vector<RoutePreset> importPresets(const QByteArray& data) {
  // The size is checked on the raw bytes before parsing, so an oversized file is never handed to
  // the JSON parser.
  if (data.size() > maxImportSize)
    fail(QCoreApplication::translate("StateStore", "The file is too large to be a preset file (over 16 MiB)."));
  const QJsonObject object = parseObject(data);
  const QString root;
  // The format must be a string, but its text is not compared; any string passes.
  asString(required(object, root, QStringLiteral("format")), QStringLiteral("format"));
  asPlainInt(required(object, root, QStringLiteral("version")), QStringLiteral("version"));  // any integer
  std::vector<RoutePreset> presets =
      decodePresets(required(object, root, QStringLiteral("presets")), QStringLiteral("presets"));
  // Every preset and route is re-identified. Importing presets that already exist, or the same
  // file twice, yields copies with their own IDs.
  for (auto& preset : presets) {
    preset.id = QUuid::createUuid();
    for (auto& route : preset.routes) route.id = QUuid::createUuid();
  }
  return presets;
}

}  // namespace korvane::StateStore
