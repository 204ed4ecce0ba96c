/*
 * Reads INI text into an IniDocument of settings and writes settings back out as INI text. Reading
 * goes line by line through nextLine and splits each line at its first unquoted '='. The key is
 * decoded with unescapedKey and the value with unescapedValue, and textValue then maps '@' forms
 * such as @Rect(…) or @Variant(…) to typed QVariants. A repeated key replaces the earlier setting
 * in its place, and lines that can't be read clear `whole`. Writing keeps the settings and groups
 * that came from the file in file order and sorts the added ones by key and group name. It reuses
 * a setting's raw file text when that text still ends its line, else it encodes the value anew.
 */
#include "model/IniText.h"

#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>

namespace korvane {

namespace {

// ---- reading ----

bool isLineSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Gives -1 for anything that isn't a hex digit, so callers test for >= 0.
int hexValue(char16_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

int octalValue(char ch) { return ch >= '0' && ch <= '7' ? ch - '0' : -1; }

// Offsets into the whole text, not into the line.
struct Line {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype equals = -1;  // the first '=' outside quotes, from the start of the text
};

// The next line from `pos` on. A value may go on over line breaks inside quotes or after
// a backslash; ';' outside quotes starts a comment, which runs to the end of the line.
std::optional<Line> nextLine(QByteArrayView text, qsizetype& pos) {
  Line line;
  line.start = pos;
  while (line.start < text.size() && isLineSpace(text[line.start])) ++line.start;
  // Toggled by each '"', so line breaks, ';' and '=' inside quotes belong to the value.
  bool quoted = false;
  qsizetype i = line.start;
  while (i < text.size()) {
    const char ch = text[i++];
    if (ch == '=') {
      // Only the first unquoted '=' counts, so in "a=b=c" the key is "a" and the value is "b=c".
      if (!quoted && line.equals < 0) line.equals = i - 1;
    } else if (ch == '\n' || ch == '\r') {
      if (!quoted) {
        // Steps back so the break is left unread; the next call skips it as leading space.
        --i;
        break;
      }
    } else if (ch == '\\') {
      // The character after a backslash is taken whole, so an escaped quote doesn't toggle
      // `quoted` and an escaped line break carries the line on.
      if (i < text.size()) {
        const char escaped = text[i++];
        // "\r\n" and "\n\r" after a backslash are one line break.
        if (i < text.size() && ((escaped == '\n' && text[i] == '\r') || (escaped == '\r' && text[i] == '\n'))) ++i;
      }
    } else if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ';') {
      // A ';' as a line's first character makes a comment line. It is skipped with the blanks
      // after it, and the line restarts there, so a run of comment lines is passed over within one
      // call.
      if (i == line.start + 1) {  // a comment line
        while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
        while (i < text.size() && isLineSpace(text[i])) ++i;
        line.start = i;
      } else if (!quoted) {
        // A ';' after content ends the line before it. The next call starts on that ';' and skips
        // the rest as a comment line.
        --i;
        break;
      }
    }
  }
  pos = i;
  line.length = i - line.start;
  // Empty only once nothing but blanks and comments is left, which ends parseIni's loop.
  if (line.length <= 0) return std::nullopt;
  return line;
}

// A backslash becomes '/', "%XX" and "%UXXXX" become one character, and a malformed '%' stays as
// it is. For example "a\b%20c" gives "a/b c".
QString unescapedKey(QByteArrayView key) {
  const QString decoded = QString::fromUtf8(key);
  QString result;
  result.reserve(decoded.size());
  for (qsizetype i = 0; i < decoded.size();) {
    const QChar ch = decoded[i];
    if (ch == u'\\') {
      result += u'/';
      ++i;
      continue;
    }
    if (ch == u'%' && i + 1 < decoded.size()) {
      // "%XX" is a character up to U+00FF, "%UXXXX" any other.
      const bool wide = decoded[i + 1] == u'U';
      const qsizetype first = i + (wide ? 2 : 1);
      const qsizetype digits = wide ? 4 : 2;
      // Too few characters or a non-hex digit leave the '%' as plain text. For example "%U12"
      // keeps all four characters.
      if (first + digits <= decoded.size()) {
        char16_t code = 0;
        bool ok = true;
        for (qsizetype d = first; d < first + digits && ok; ++d) {
          const int digit = hexValue(decoded[d].unicode());
          ok = digit >= 0;
          code = static_cast<char16_t>(code * 16 + digit);
        }
        if (ok) {
          result += QChar(code);
          i = first + digits;
          continue;
        }
      }
    }
    result += ch;
    ++i;
  }
  return result;
}

// Zero means no one-letter escape. "\0" is absent, so it goes to the octal branch.
char simpleEscape(char code) {
  switch (code) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\': return code;
    default: return 0;
  }
}

struct Unescaped {
  QString text;
  QStringList list;
  bool isList = false;  // the value had a comma outside quotes
};

// A value's text without its quotes and escapes. Its bytes are UTF-8, or, in the forms
// that hold bytes ("@ByteArray(…)"), bytes as they are.
Unescaped unescapedValue(QByteArrayView raw, bool bytes) {
  Unescaped result;
  QString current;
  bool inQuotes = false;
  bool quoted = false;       // the current item had quotes: its blanks are kept
  // Trailing blanks are trimmed only back to this point, so blanks written as escapes or inside
  // quotes stay.
  qsizetype chopLimit = 0;   // blanks before here came from escapes or quotes
  qsizetype i = 0;
  const auto skipBlanks = [&] {
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    chopLimit = current.size();
  };
  const auto chopBlanks = [&] {
    qsizetype end = current.size();
    while (end > chopLimit && (current[end - 1] == u' ' || current[end - 1] == u'\t')) --end;
    current.truncate(end);
  };
  skipBlanks();
  while (i < raw.size()) {
    const char ch = raw[i];
    if (ch == '\\') {
      // A backslash at the very end is dropped.
      if (++i >= raw.size()) break;
      const char code = raw[i++];
      if (const char simple = simpleEscape(code)) {
        current += QLatin1Char(simple);
      } else if (code == 'x' && i < raw.size() && hexValue(static_cast<unsigned char>(raw[i])) >= 0) {
        char16_t value = 0;
        for (int digit; i < raw.size() && (digit = hexValue(static_cast<unsigned char>(raw[i]))) >= 0; ++i)
          value = static_cast<char16_t>(value * 16 + digit);
        current += QChar(value);
      } else if (octalValue(code) >= 0) {
        // Octal digits add up the same way: "\101" gives 1*64 + 0*8 + 1 = 65, 'A'.
        auto value = static_cast<char16_t>(octalValue(code));
        for (int digit; i < raw.size() && (digit = octalValue(raw[i])) >= 0; ++i)
          value = static_cast<char16_t>(value * 8 + digit);
        current += QChar(value);
      } else if (code == '\n' || code == '\r') {  // the value goes on on the next line
        // Backslash before a line break: the value goes on. The other break character of a "\r\n"
        // or "\n\r" pair is taken too.
        if (i < raw.size() && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != code) ++i;
      }  // any other escaped character is left out, as QSettings leaves it out
      chopLimit = current.size();
    } else if (ch == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      // The quote itself is dropped. After a closing quote the blanks are skipped and `chopLimit`
      // moves past the quoted text.
      if (!inQuotes) skipBlanks();
    } else if (ch == ',' && !inQuotes) {
      // Each unquoted comma ends a list item: "a , b" gives ["a", "b"].
      if (!quoted) chopBlanks();
      result.isList = true;
      result.list.append(current);
      current.clear();
      quoted = false;
      ++i;
      skipBlanks();
    } else {
      qsizetype end = i + 1;
      while (end < raw.size() && raw[end] != '\\' && raw[end] != '"' && raw[end] != ',') ++end;
      const QByteArrayView run = raw.sliced(i, end - i);
      // A run up to the next backslash, quote or comma. In byte mode each byte stays one character
      // through Latin-1.
      current += bytes ? QString::fromLatin1(run) : QString::fromUtf8(run);
      i = end;
    }
  }
  if (!quoted) chopBlanks();
  // Any unquoted comma makes a list, even with an empty last item: "a," gives ["a", ""].
  if (result.isList) result.list.append(current);
  else result.text = current;
  return result;
}

// The forms whose text is bytes, written without UTF-8.
bool holdsBytes(QStringView text) {
  return text.startsWith(u"@ByteArray(") || text.startsWith(u"@Variant(") || text.startsWith(u"@DateTime(");
}

// The Latin-1 text turns back into the bytes it was written from, and the version given must match
// the one used by streamedText.
QVariant streamed(QStringView text, QDataStream::Version version) {
  QByteArray bytes = text.toLatin1();
  QDataStream stream(&bytes, QIODevice::ReadOnly);
  stream.setVersion(version);
  QVariant value;
  stream >> value;
  return value;
}

// "@Rect(1 2 3 4)": the numbers between the parentheses, when there are `count` of them.
std::optional<QList<int>> numbers(QStringView text, qsizetype open, qsizetype count) {
  // `open` is the index of '('; the slice drops both parentheses. A part that isn't a number
  // counts as 0 through toInt.
  const auto parts = text.sliced(open + 1).chopped(1).split(u' ');
  if (parts.size() != count) return std::nullopt;
  QList<int> values;
  for (const auto& part : parts) values.append(part.toInt());
  return values;
}

QVariant textValue(const QString& text) {
  // An '@' form that doesn't match below, or has the wrong count of numbers, falls through and
  // stays text. "@@x" reads as "@x".
  if (!text.startsWith(u'@')) return text;
  if (text.endsWith(u')')) {
    if (text.startsWith(u"@ByteArray(")) return QStringView(text).sliced(11).chopped(1).toLatin1();
    if (text.startsWith(u"@String(")) return QStringView(text).sliced(8).chopped(1).toString();
    if (text.startsWith(u"@Variant(")) return streamed(QStringView(text).sliced(9), QDataStream::Qt_4_0);
    if (text.startsWith(u"@DateTime(")) return streamed(QStringView(text).sliced(10), QDataStream::Qt_5_6);
    if (text.startsWith(u"@Rect(")) {
      if (const auto n = numbers(text, 5, 4)) return QRect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
    } else if (text.startsWith(u"@Size(")) {
      if (const auto n = numbers(text, 5, 2)) return QSize((*n)[0], (*n)[1]);
    } else if (text.startsWith(u"@Point(")) {
      if (const auto n = numbers(text, 6, 2)) return QPoint((*n)[0], (*n)[1]);
    } else if (text == u"@Invalid()") {
      return QVariant();
    }
  }
  if (text.startsWith(u"@@")) return text.sliced(1);
  return text;
}

// If any item is an '@' form other than "@@", the whole list becomes a QVariantList of each item's
// textValue. Otherwise it is a QStringList with "@@" reduced to "@".
QVariant listValue(const QStringList& items) {
  QStringList texts = items;
  for (QString& item : texts) {
    if (!item.startsWith(u'@')) continue;
    if (!item.startsWith(u"@@")) {  // an item in one of the "@" forms: a list of values
      QVariantList values;
      for (const QString& each : items) values.append(textValue(each));
      return values;
    }
    item.remove(0, 1);
  }
  return texts;
}

QVariant valueOf(QByteArrayView raw) {
  Unescaped unescaped = unescapedValue(raw, false);
  if (unescaped.isList) return listValue(unescaped.list);
  // Byte forms are decoded again in byte mode, so their bytes above 0x7F aren't read as UTF-8.
  // List items are always read as UTF-8.
  if (holdsBytes(unescaped.text)) unescaped = unescapedValue(raw, true);
  return textValue(unescaped.text);
}

// ---- writing ----

void appendHex(QByteArray& out, char16_t code, int digits) {
  static constexpr char upper[] = "0123456789ABCDEF";
  // Writes `digits` uppercase hex digits, highest first: 0xE9 with 2 digits gives "E9".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += upper[(code >> shift) & 0xF];
}

// The inverse of unescapedKey: '/' becomes '\', the letters, digits and "_-." stay, and the rest
// becomes "%XX" or "%UXXXX". A space becomes "%20".
QByteArray escapedKey(QStringView key) {
  QByteArray out;
  for (const QChar qch : key) {
    const char16_t ch = qch.unicode();
    if (ch == u'/') {
      out += '\\';
    } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
               ch == u'-' || ch == u'.') {
      out += static_cast<char>(ch);
    } else if (ch <= 0xFF) {
      out += '%';
      appendHex(out, ch, 2);
    } else {
      out += "%U";
      appendHex(out, ch, 4);
    }
  }
  return out;
}

QString streamedText(const char* form, const QVariant& value, QDataStream::Version version) {
  QByteArray bytes;
  {
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
  }
  // Each byte becomes one Latin-1 character. Because the text then starts with a byte form,
  // appendEscaped writes it back as bytes.
  return QLatin1String(form) + QLatin1String(bytes) + u')';
}

QString variantText(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: return QStringLiteral("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
      const QString text = value.toString();
      // Text with a null character goes in "@String(…)". Text starting with '@' gets a second '@'
      // so that it isn't read as a form.
      if (text.contains(QChar::Null)) return QStringLiteral("@String(") + text + u')';
      if (text.startsWith(u'@')) return u'@' + text;
      return text;
    }
    case QMetaType::QRect: {
      const QRect r = value.toRect();
      return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
      const QSize s = value.toSize();
      return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
      const QPoint p = value.toPoint();
      return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    case QMetaType::QDateTime: return streamedText("@DateTime(", value, QDataStream::Qt_5_6);
    default: return streamedText("@Variant(", value, QDataStream::Qt_4_0);
  }
}

void appendEscaped(QByteArray& out, const QString& text) {
  const qsizetype start = out.size();
  // Byte forms are written byte by byte, with characters from 0x7F up as "\x" escapes. Other text
  // is written as UTF-8.
  const bool utf8 = !holdsBytes(text);
  bool needsQuotes = false;
  // After "\0" or "\x…" a hex digit would be read as part of the escape.
  bool escapeHexDigit = false;
  QString plain;  // characters written as UTF-8, kept together so that surrogate pairs stay whole
  const auto flushPlain = [&] {
    out += plain.toUtf8();
    plain.clear();
  };
  for (const QChar qch : text) {
    const char16_t ch = qch.unicode();
    if (ch == u';' || ch == u',' || ch == u'=') needsQuotes = true;
    // Escaped even while the flag stays set: a null then 'A' gives "\0\x41", and a 'B' after that
    // also gives "\x42".
    if (escapeHexDigit && hexValue(ch) >= 0) {
      flushPlain();
      out += "\\x" + QByteArray::number(ch, 16);
      continue;
    }
    escapeHexDigit = false;
    const char* escape = nullptr;
    switch (ch) {
      case u'\0':
        escape = "\\0";
        escapeHexDigit = true;
        break;
      case u'\a': escape = "\\a"; break;
      case u'\b': escape = "\\b"; break;
      case u'\f': escape = "\\f"; break;
      case u'\n': escape = "\\n"; break;
      case u'\r': escape = "\\r"; break;
      case u'\t': escape = "\\t"; break;
      case u'\v': escape = "\\v"; break;
      case u'"': escape = "\\\""; break;
      case u'\\': escape = "\\\\"; break;
      default: break;
    }
    if (escape) {
      flushPlain();
      out += escape;
    } else if (ch <= 0x1F || (ch >= 0x7F && !utf8)) {
      flushPlain();
      out += "\\x" + QByteArray::number(ch, 16);
      escapeHexDigit = true;
    } else if (utf8) {
      plain += qch;
    } else {
      out += static_cast<char>(ch);
    }
  }
  flushPlain();
  // Quotes go around just this item when it holds ';', ',' or '=', or starts or ends with a space
  // that reading would trim.
  if (needsQuotes || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
    out.insert(start, '"');
    out += '"';
  }
}

// Whether a value's text as the file held it ends where its line ends once written
// back: one that ends inside quotes, or in a backslash (also one before a lone
// carriage return), would take the next line written into it.
bool endsItsLine(const QByteArray& text) {
  // Parses the text as a value line followed by another line. It ends its line only if the first
  // line spans exactly "k=" plus the text.
  const QByteArray probe = "k=" + text + "\nnext=\n";
  qsizetype pos = 0;
  const auto line = nextLine(probe, pos);
  return line && line->start == 0 && line->length == 2 + text.size();
}

QByteArray encodedValue(const QVariant& value) {
  QByteArray out;
  const int type = value.metaType().id();
  // A list of one would read back as that one value.
  if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
    const QVariantList items = value.toList();
    // An empty list is written as "@Invalid()", which reads back as an invalid QVariant.
    if (items.isEmpty()) return "@Invalid()";
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (i != 0) out += ", ";
      appendEscaped(out, variantText(items[i]));
    }
    return out;
  }
  appendEscaped(out, variantText(value));
  return out;
}

}  // namespace

IniDocument parseIni(QByteArrayView text) {
  // A leading UTF-8 byte order mark is skipped.
  if (text.startsWith("\xef\xbb\xbf")) text = text.sliced(3);
  IniDocument document;
  QHash<QString, std::size_t> placeOf;
  QString group;  // "" or "name/"
  qsizetype pos = 0;
  while (const auto line = nextLine(text, pos)) {
    const QByteArrayView content = text.sliced(line->start, line->length);
    // A section line. Without ']' the rest of the line is the name and `whole` is cleared.
    // "[General]" means no group, and "[%General]" means a group named "General".
    if (content.startsWith('[')) {
      qsizetype close = content.indexOf(']');
      if (close < 0) {
        document.whole = false;
        close = content.size();
      }
      const QByteArrayView name = content.first(close).sliced(1).trimmed();
      if (name.compare("general", Qt::CaseInsensitive) == 0) group.clear();
      else if (name.compare("%general", Qt::CaseInsensitive) == 0) group = QString::fromLatin1(name.sliced(1)) + u'/';
      else group = unescapedKey(name) + u'/';
      continue;
    }
    // A line with no '=' is dropped, and `whole` records that the document lost something.
    if (line->equals < 0) {
      document.whole = false;
      continue;
    }
    const qsizetype equals = line->equals - line->start;
    const QByteArrayView valueText = content.sliced(equals + 1);
    IniSetting setting{group + unescapedKey(content.first(equals).trimmed()), valueOf(valueText),
                       valueText.toByteArray(), true};
    // A repeated key keeps the first one's place but takes the later value and text.
    if (const auto found = placeOf.constFind(setting.key); found != placeOf.constEnd()) {
      document.settings[*found] = std::move(setting);
    } else {
      placeOf.insert(setting.key, document.settings.size());
      document.settings.push_back(std::move(setting));
    }
  }
  return document;
}

QByteArray formatIni(const std::vector<IniSetting>& settings) {
  std::vector<const IniSetting*> ordered;
  for (const IniSetting& setting : settings) ordered.push_back(&setting);
  // Settings from the file keep their order; the added ones follow, sorted by key.
  std::stable_partition(ordered.begin(), ordered.end(), [](const IniSetting* setting) { return setting->inFile; });
  const auto added = std::find_if(ordered.begin(), ordered.end(), [](const IniSetting* setting) { return !setting->inFile; });
  std::stable_sort(added, ordered.end(), [](const IniSetting* a, const IniSetting* b) { return a->key < b->key; });
  struct Group {
    QString name;
    bool inFile = false;
    std::vector<const IniSetting*> settings;
  };
  std::vector<Group> groups;
  QHash<QString, std::size_t> groupOf;
  for (const IniSetting* setting : ordered) {
    // The group is the key up to its first '/'. A key with no slash goes into the unnamed group,
    // written as [General].
    const qsizetype slash = setting->key.indexOf(u'/');
    const QString name = slash < 0 ? QString() : setting->key.left(slash);
    auto found = groupOf.constFind(name);
    if (found == groupOf.constEnd()) {
      found = groupOf.insert(name, groups.size());
      // Settings from the file come first, so every group holding one is created before the groups
      // holding only added settings.
      groups.push_back({name, setting->inFile, {}});
    }
    groups[*found].settings.push_back(setting);
  }
  // Groups with nothing from the file go by name.
  const auto addedGroups = std::find_if(groups.begin(), groups.end(), [](const Group& group) { return !group.inFile; });
  std::stable_sort(addedGroups, groups.end(), [](const Group& a, const Group& b) { return a.name < b.name; });
  QByteArray out;
  for (const Group& group : groups) {
    // A blank line goes between groups.
    if (!out.isEmpty()) out += '\n';
    const QByteArray name = escapedKey(group.name);
    if (name.isEmpty()) out += "[General]";
    else if (name.compare("general", Qt::CaseInsensitive) == 0) out += "[%General]";
    else out += '[' + name + ']';
    out += '\n';
    for (const IniSetting* setting : group.settings) {
      const qsizetype slash = setting->key.indexOf(u'/');
      // With no slash, `slash + 1` is 0 and the whole key is written. Further slashes in the rest
      // come out as '\'.
      out += escapedKey(QStringView(setting->key).sliced(slash + 1));
      out += '=';
      // The file's own text is reused when it still ends its line, so its spelling survives a
      // rewrite.
      out += setting->text && endsItsLine(*setting->text) ? *setting->text : encodedValue(setting->value);
      out += '\n';
    }
  }
  return out;
}

}  // namespace korvane
