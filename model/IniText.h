#pragma once
// The text of Korvane's settings file: INI as QSettings' IniFormat reads and writes it
// ("[General]" for keys outside a group, "%XX" escapes in keys, "@ByteArray(…)" and the
// other "@" forms for values that aren't plain text, quoted values and lists), so files
// written by either read the same in both. Plain functions over bytes: reading and
// writing need no file of their own.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace korvane {

struct IniSetting {
  QString key;  // with its group: "window/geometry"
  QVariant value;
  // The value's text as it stood in the file, written back byte for byte while the
  // value is unchanged (also a value this program can't make sense of), unless it runs
  // on into the next line (an open quote, a final backslash): then written anew.
  std::optional<QByteArray> text;
  bool inFile = false;  // read from the file: it keeps its place there
};

struct IniDocument {
  std::vector<IniSetting> settings;  // in the file's order; a repeated key keeps its place and its last value
  bool whole = true;                 // false when a line was neither a setting, a group nor a comment
};

IniDocument parseIni(QByteArrayView text);
// As QSettings orders them: the settings read from the file in their order, then the
// others by key, groups by their first setting.
QByteArray formatIni(const std::vector<IniSetting>& settings);

}  // namespace korvane
