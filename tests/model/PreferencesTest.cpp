#include "model/Preferences.h"
#include "model/PortNames.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>


namespace korvane {
namespace {

// A value as QDebug writes it, for readable failures.
std::string described(const QVariant& value) {
  QString text;
  QDebug(&text) << value;
  return text.toStdString();
}

// A settings file in `dir` that holds `text` as it stands.
QString settingsFileHolding(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.filePath("Korvane.conf");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_EQ(file.write(text), text.size());
  return path;
}

struct PreferencesTest : ::testing::Test {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath("prefs.ini")};
};

TEST_F(PreferencesTest, LogCapacityConvertsToAPositiveIntegerElse10000AndIsAtMost100000) {
  struct Case {
    QVariant stored;
    int expected;
  };
  const Case cases[] = {{QVariant(), 10000},          {QVariant(1000), 1000},      {QVariant("1000"), 1000},
                        {QVariant("fifty"), 10000},   {QVariant(-5), 10000},       {QVariant(0), 10000},
                        {QVariant("50000"), 50000},   {QVariant("1e3x"), 10000},   {QVariant(true), 10000},
                        {QVariant(1), 1},             {QVariant(100000), 100000},  {QVariant("100001"), 100000},
                        {QVariant(2147483647), 100000}, {QVariant(qlonglong(1) << 40), 100000}};
  for (const auto& c : cases) {
    if (c.stored.isValid()) preferences.setValue(Preferences::logCapacityKey, c.stored);
    else preferences.remove(Preferences::logCapacityKey);
    EXPECT_EQ(preferences.logCapacity(), c.expected) << c.stored.toString().toStdString();
  }
}

TEST_F(PreferencesTest, ShowMenuBarExtraReadsOnlyBoolsAndTheirTexts) {
  struct Case {
    QVariant stored;
    bool expected;
  };
  const Case cases[] = {{QVariant(), true},          {QVariant(false), false}, {QVariant("false"), false},
                        {QVariant("true"), true},    {QVariant("no"), true},   {QVariant(0), true}};
  for (const auto& c : cases) {
    if (c.stored.isValid()) preferences.setValue(Preferences::showMenuBarExtraKey, c.stored);
    else preferences.remove(Preferences::showMenuBarExtraKey);
    EXPECT_EQ(preferences.showMenuBarExtra(), c.expected) << c.stored.toString().toStdString();
  }
}

TEST_F(PreferencesTest, MiddleCIsC3OnlyForTheTextC3) {
  EXPECT_TRUE(preferences.middleCIsC4());
  preferences.setValue(Preferences::middleCKey, "C3");
  EXPECT_FALSE(preferences.middleCIsC4());
  EXPECT_EQ(preferences.middleC(), MiddleC::c3);
  preferences.setValue(Preferences::middleCKey, "c3");
  EXPECT_TRUE(preferences.middleCIsC4());
  preferences.setValue(Preferences::middleCKey, "C4");
  EXPECT_TRUE(preferences.middleCIsC4());
}

TEST_F(PreferencesTest, VirtualPortNamesFallBackOnlyWhenMissing) {
  EXPECT_EQ(preferences.virtualSourceName(), "Korvane Out");
  EXPECT_EQ(preferences.virtualDestinationName(), "Korvane In");
  preferences.setValue(Preferences::virtualSourceNameKey, QString());
  preferences.setValue(Preferences::virtualDestinationNameKey, "Studio In");
  EXPECT_EQ(preferences.virtualSourceName(), "");
  EXPECT_EQ(preferences.virtualDestinationName(), "Studio In");
}

// What the sequencer keeps of a port name, as other programs then see it.
TEST(PortNames, ControlCharactersGoAndLongNamesAreCutAtACharacterBoundary) {
  const auto times = [](std::string_view text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
  };
  struct Case {
    std::string name;
    std::string kept;
  };
  const Case cases[] = {
      {"Korvane Out", "Korvane Out"},
      {"", ""},
      {std::string(63, 'a'), std::string(63, 'a')},
      {std::string(64, 'a'), std::string(63, 'a')},
      // 80 bytes of two-byte letters, 62 of them kept; three- and four-byte letters.
      {times("\u00e9", 40), times("\u00e9", 31)},
      {times("\u20ac", 21), times("\u20ac", 21)},
      {times("\u20ac", 22), times("\u20ac", 21)},
      {std::string("a").append(times("\U0001F3B9", 16)), std::string("a").append(times("\U0001F3B9", 15))},
      // The sequencer stops at a NUL; C0, DEL and C1 controls go, other characters stay.
      {std::string("In\0put", 6), "Input"},
      {"\tA\nB\rC\x7f\u0085D\u009f", "ABCD"},
      {"\u00a0No\u00adBreak", "\u00a0No\u00adBreak"},
      {std::string(40, 'a').append("\n").append(40, 'b'), std::string(40, 'a').append(23, 'b')},
      // Bytes that aren't UTF-8 go before the cut, so they take no room: stray and
      // continuation bytes, overlong forms, surrogates, code points past U+10FFFF, a
      // character cut short (also by the end of the name).
      {"\xff\xfeStudio Out", "Studio Out"},
      {"A\x80\xbf\xc0\xaf" "B\xe0\x80\xaf" "C\xed\xa0\x80" "D", "ABCD"},
      {"\xf4\x90\x80\x80" "E\xf8\x88\x80\x80\x80" "F\xe2\x82G\xf0\x9f\x8e", "EFG"},
      {std::string(10, '\xff').append(63, 'a'), std::string(63, 'a')},
      {std::string(62, 'a').append("\xc3"), std::string(62, 'a')},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\xef\xbf\xbd", "\u00e9\u20ac\U0001F3B9\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(keptPortName(c.name), c.kept) << c.name;
}

TEST_F(PreferencesTest, PortNamesFromTheFileAreWhatTheSequencerKeeps) {
  preferences.setValue(Preferences::virtualSourceNameKey, QString(40, QChar(0xE9)));
  preferences.setValue(Preferences::virtualDestinationNameKey, QStringLiteral("Stage\nIn"));
  EXPECT_EQ(QString::fromStdString(preferences.virtualSourceName()), QString(31, QChar(0xE9)));
  EXPECT_EQ(preferences.virtualDestinationName(), "StageIn");
}

// A name stored as bytes (by hand, or by another program) that aren't all text.
TEST(PreferencesStore, APortNameOfBytesThatArentTextReachesTheSequencerAsText) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Korvane.conf");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // As QSettings writes bytes: escaped.
    file.write("[General]\nvirtualSourceName=@ByteArray(\\xff\\xfeStudio Out)\n"
               "virtualDestinationName=@ByteArray(Stage \\xc3\\xa9 \\xe9In)\n");
  }
  const Preferences preferences(path);
  EXPECT_EQ(preferences.virtualSourceName(), "Studio Out");
  EXPECT_EQ(preferences.virtualDestinationName(), "Stage \u00e9 In");
}

TEST_F(PreferencesTest, EverySetNamesItsKey) {
  QStringList keys;
  QObject::connect(&preferences, &Preferences::changed, [&](const QString& key) { keys << key; });
  preferences.setValue(Preferences::middleCKey, "C3");
  preferences.setValue(Preferences::logCapacityKey, 1000);
  EXPECT_EQ(keys, (QStringList{Preferences::middleCKey, Preferences::logCapacityKey}));
}

TEST_F(PreferencesTest, ValuesSurviveAReopenedStore) {
  preferences.setValue(Preferences::logCapacityKey, 1000);
  preferences.sync();
  Preferences reopened(dir.filePath("prefs.ini"));
  EXPECT_EQ(reopened.logCapacity(), 1000);
}

// Settings written before the checked writer came read back the same, and what it
// writes is the very text QSettings' own INI format writes.
TEST_F(PreferencesTest, TheFileIsTheSameINITextAsBefore) {
  const QString path = dir.filePath("Korvane.conf");
  const QVariantMap values = {{"logCapacity", 1000},
                              {"showMenuBarExtra", false},
                              {"middleC", "C3"},
                              {"virtualSourceName", QString::fromUtf8("Stüdio \u201CA\u201D, =;\\ #1")},
                              {"virtualDestinationName", QString()},
                              {"appearance", "dark"},
                              {"window/geometry", QByteArray("\x00\x01" "bytes", 7)},
                              {"list", QStringList{"a", "b,c"}}};
  {
    QSettings old(path, QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it) old.setValue(it.key(), it.value());
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray oldText = file.readAll();
  file.close();

  Preferences carried(path);
  for (auto it = values.begin(); it != values.end(); ++it)
    EXPECT_EQ(carried.value(it.key()), it.value()) << it.key().toStdString();
  EXPECT_EQ(carried.logCapacity(), 1000);
  EXPECT_FALSE(carried.showMenuBarExtra());
  EXPECT_FALSE(carried.middleCIsC4());

  // Rewritten (a value set and set back), the file is byte for byte what it was.
  carried.setValue(Preferences::logCapacityKey, 5);
  ASSERT_TRUE(carried.sync());
  carried.setValue(Preferences::logCapacityKey, 1000);
  ASSERT_TRUE(carried.sync());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), oldText);
}

TEST(PreferencesStore, TheStandardStoreIsTheSameFileAsBefore) {
  const QSettings before(QStringLiteral("Korvane"), QStringLiteral("Korvane"));
  EXPECT_EQ(Preferences::defaultFileName(), before.fileName());
}

// Korvane reads and writes the settings file itself; QSettings' INI format is the
// measure: for every kind of value, Korvane writes the very text QSettings writes, and
// reads from it the very values QSettings reads.
TEST(PreferencesStore, ValuesOfEveryKindAreWrittenAndReadAsQSettingsDoes) {
  const QDateTime moment(QDate(2026, 12, 17), QTime(12, 30, 15, 250), Qt::UTC);
  const std::pair<QString, QVariant> values[] = {
      {"logCapacity", 1000},
      {"showMenuBarExtra", false},
      {"virtualSourceName", QString::fromUtf8("St\u00fcdio \u201CA\u201D \U0001F3B9 \u97f3")},
      {"blanks", QStringLiteral("  padded\tby blanks ")},
      {"separators", QStringLiteral("a;b,c=d \"quoted\" back\\slash")},
      {"controls", QString::fromUtf8("line\nbreak\r\a\x01\x1f\x7f end")},
      {"nulThenDigits", QString(QStringLiteral("a")).append(QChar(0)).append(QStringLiteral("12b"))},
      {"atSign", QStringLiteral("@ByteArray(not bytes)")},
      {"empty", QString()},
      {"bytes", QByteArray("\x00\x01\x7f\x80\xff(a), b;\"c\"", 16)},
      {"list", QStringList{"a", "b,c", " d ", "@e", ""}},
      {"emptyList", QStringList{}},
      {"listOfOne", QStringList{"alone"}},
      {"variants", QVariantList{1, "two", QByteArray("3")}},
      {"number", 2.5},
      {"big", qlonglong(1) << 40},
      {"rect", QRect(1, -2, 30, 40)},
      {"size", QSize(640, 480)},
      {"point", QPoint(-7, 8)},
      {"moment", moment},
      {"map", QVariantMap{{"k", 1}}},
      {"window/geometry", QByteArray("\x01\xd0geometry", 10)},
      {"window/state/deep", "nested"},
      {"General/x", "a group named General"},
      {"Key With Spaces %and% \u00e9\u4e2d", "odd key"},
      {"UPPER", "case kept"},
  };
  QTemporaryDir dir;
  const QString qtFile = dir.filePath("qt.conf");
  const QString ourFile = dir.filePath("korvane.conf");
  {
    QSettings qt(qtFile, QSettings::IniFormat);
    for (const auto& [key, value] : values) qt.setValue(key, value);
  }
  Preferences ours(ourFile);
  for (const auto& [key, value] : values) ours.setValue(key, value);
  ASSERT_TRUE(ours.sync());
  const auto bytesOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray qtText = bytesOf(qtFile);
  ASSERT_FALSE(qtText.isEmpty());
  EXPECT_EQ(bytesOf(ourFile).toStdString(), qtText.toStdString());

  // QSettings keeps what it wrote for the file's name: it reads the text under another.
  const QString qtCopy = dir.filePath("qt-copy.conf");
  ASSERT_TRUE(QFile::copy(qtFile, qtCopy));
  const QSettings qtRead(qtCopy, QSettings::IniFormat);
  const Preferences ourRead(qtCopy);
  for (const auto& [key, value] : values) {
    EXPECT_TRUE(ourRead.contains(key)) << key.toStdString();
    EXPECT_EQ(described(ourRead.value(key)), described(qtRead.value(key))) << key.toStdString();
  }
}

// Text as a person may write it: comments, blanks, quotes, line continuations, Windows
// line ends, a byte-order mark, a group written twice.
TEST(PreferencesStore, HandWrittenTextReadsAsQSettingsReadsIt) {
  const QByteArray text =
      "\xef\xbb\xbf; a comment\r\n"
      "[General]\r\n"
      "  logCapacity = 2000   \r\n"
      "middleC=\"C3\" ; after the value\r\n"
      "appearance=da\\\r\nrk\r\n"
      "list=a , \"b \" ,c\r\n"
      "quoted=\"spans\r\ntwo lines\"\r\n"
      "escapes=\\x41\\101\\q\\t|\r\n"
      "[window]\r\n"
      "x=1\r\n"
      "[General]\r\n"
      "later=2\r\n"
      "logCapacity=3000\r\n"
      "[%General]\r\n"
      "y=3\r\n";
  QTemporaryDir dir;
  const QString path = settingsFileHolding(dir, text);
  const QSettings qtRead(path, QSettings::IniFormat);
  const Preferences ourRead(path);
  ASSERT_EQ(qtRead.allKeys().size(), 9);
  for (const QString& key : qtRead.allKeys()) {
    EXPECT_TRUE(ourRead.contains(key)) << key.toStdString();
    EXPECT_EQ(described(ourRead.value(key)), described(qtRead.value(key))) << key.toStdString();
  }
  EXPECT_EQ(ourRead.logCapacity(), 3000);
  EXPECT_FALSE(ourRead.middleCIsC4());
}

// A FIFO, a socket, a device or a folder where the file belongs: it is never opened (a
// FIFO would hold the start for good, waiting for a writer), the defaults are used, the
// user is told once, and the thing is left as it is.
TEST(PreferencesStore, ASettingsFileThatIsntAFileIsNeitherOpenedNorWrittenOver) {
  enum class Kind { fifo, socket, device, folder };
  const std::pair<const char*, Kind> kinds[] = {
      {"a FIFO", Kind::fifo}, {"a socket", Kind::socket}, {"a link to a device", Kind::device}, {"a folder", Kind::folder}};
  for (const auto& [what, kind] : kinds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvane.conf");
    const QByteArray encoded = QFile::encodeName(path);
    switch (kind) {
      case Kind::fifo: ASSERT_EQ(::mkfifo(encoded.constData(), 0600), 0); break;
      case Kind::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        break;
      }
      case Kind::device: ASSERT_TRUE(QFile::link("/dev/null", path)); break;
      case Kind::folder: ASSERT_TRUE(QDir().mkpath(path)); break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(encoded.constData(), &before), 0);

    // Whoever opens the FIFO to read it waits for a writer: be that writer, and note it.
    std::atomic<bool> constructed = false;
    std::atomic<bool> openedToRead = false;
    std::thread writer([&] {
      while (kind == Kind::fifo && !constructed) {
        const int fd = ::open(encoded.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          openedToRead = true;
          ::close(fd);
        }
        QThread::msleep(5);
      }
    });
    QStringList warnings;
    static QStringList* caught = nullptr;
    caught = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
      if (message.contains(QStringLiteral("Korvane.conf"))) caught->append(message);
    });
    {
      Preferences preferences(path);
      constructed = true;
      writer.join();
      EXPECT_FALSE(openedToRead) << what;
      EXPECT_EQ(preferences.logCapacity(), Preferences::defaultLogCapacity) << what;
      preferences.setValue(Preferences::logCapacityKey, 500);
      EXPECT_EQ(preferences.logCapacity(), 500) << what;  // in use, though not saved
      for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(preferences.sync()) << what;
      ASSERT_TRUE(preferences.problem()) << what;
      EXPECT_EQ(*preferences.problem(),
                "\u201CKorvane.conf\u201D isn't an ordinary file; move it away and Korvane writes a new one")
          << what;
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.size(), 1) << what << ": " << warnings.join(" | ").toStdString();
    struct stat after {};
    ASSERT_EQ(::lstat(encoded.constData(), &after), 0) << what;
    EXPECT_EQ(after.st_mode, before.st_mode) << what;
    EXPECT_EQ(after.st_ino, before.st_ino) << what;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"Korvane.conf"})
        << what;
  }
}

// A file as a person or another program may have left it: every line that reads as a
// setting is read, and the next save writes Korvane's keys with the rest that was read.
TEST(PreferencesStore, WhateverTheFileHoldsWhatCanBeReadIsAndSavesSucceed) {
  const std::pair<const char*, QByteArray> files[] = {
      {"a line \u201C=\u201D", "[General]\n=\nlogCapacity=1000\nmiddleC=C3\n"},
      {"a key with a doubled backslash", "[General]\nlogCapacity=1000\na\\\\b=1\nmiddleC=C3\n"},
      {"a key with a doubled backslash pair", "[General]\nlogCapacity=1000\na\\\\\\\\b=1\nmiddleC=C3\n"},
      {"keys that name no key", "[General]\n/=1\nlogCapacity=1000\n\\x=2\nmiddleC=C3\n[g]\n\\=3\n"},
      {"a line that isn't a setting", "[General]\nlogCapacity=1000\njunk\nmiddleC=C3\n"},
      {"an unclosed section", "[General\nlogCapacity=1000\nmiddleC=C3\n"},
      {"bytes that aren't UTF-8", "[General]\nlogCapacity=1000\n\xff\xfe=\x01\nmiddleC=C3\n"},
  };
  for (const auto& [what, text] : files) {
    QTemporaryDir dir;
    const QString path = settingsFileHolding(dir, text);
    Preferences preferences(path);
    EXPECT_EQ(preferences.logCapacity(), 1000) << what;
    EXPECT_FALSE(preferences.middleCIsC4()) << what;
    for (int save = 0; save < 2; ++save) {
      preferences.setValue(Preferences::appearanceKey, save == 0 ? "dark" : "light");
      EXPECT_TRUE(preferences.sync()) << what << " save " << save;
      EXPECT_FALSE(preferences.problem()) << what << " save " << save;
    }
    const QSettings reopened(path, QSettings::IniFormat);
    EXPECT_EQ(reopened.value(Preferences::appearanceKey), "light") << what;
    EXPECT_EQ(reopened.value(Preferences::logCapacityKey), "1000") << what;
    EXPECT_EQ(reopened.value(Preferences::middleCKey), "C3") << what;
  }
}

// Changes to keys and to the groups holding them, in any order: the last change of each
// key wins, in memory, in what sync() reports and in the file, as with QSettings.
TEST(PreferencesStore, TheLastChangeOfAKeyWinsAcrossRemovedGroups) {
  struct Step {
    const char* key;
    std::optional<const char*> value;  // none: removed
  };
  const std::pair<const char*, std::vector<Step>> sequences[] = {
      {"set, group removed, set again",
       {{"window/geometry", "A"}, {"window", std::nullopt}, {"window/geometry", "B"}}},
      {"set, key removed, set again", {{"window/geometry", "A"}, {"window/geometry", std::nullopt}, {"window/geometry", "B"}}},
      {"two keys, group removed, one set again",
       {{"window/geometry", "A"}, {"window/state", "S"}, {"window", std::nullopt}, {"window/state", "T"}}},
      {"group removed twice around a set",
       {{"window", std::nullopt}, {"window/geometry", "A"}, {"window", std::nullopt}, {"window/geometry", "B"}}},
      {"nested group removed, deeper key set again",
       {{"a/b/c", "1"}, {"a/b", std::nullopt}, {"a", std::nullopt}, {"a/b/c", "2"}, {"a/x", "3"}}},
  };
  for (const auto& [what, steps] : sequences) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvane.conf");
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("[General]\nlogCapacity=1000\n[window]\ngeometry=old\nstate=old\n");
    }
    ASSERT_TRUE(QFile::copy(path, dir.filePath("qt.conf")));
    QSettings qt(dir.filePath("qt.conf"), QSettings::IniFormat);
    Preferences preferences(path);
    for (const Step& step : steps) {
      if (step.value) {
        qt.setValue(step.key, *step.value);
        preferences.setValue(step.key, *step.value);
      } else {
        qt.remove(step.key);
        preferences.remove(step.key);
      }
    }
    qt.sync();
    const auto expectAsQSettings = [&](const Preferences& ours, const char* when) {
      for (const char* key : {"window/geometry", "window/state", "a/b/c", "a/x", "logCapacity"}) {
        EXPECT_EQ(ours.contains(key), qt.contains(key)) << what << ", " << when << ": " << key;
        EXPECT_EQ(described(ours.value(key)), described(qt.value(key))) << what << ", " << when << ": " << key;
      }
    };
    expectAsQSettings(preferences, "before the save");
    EXPECT_TRUE(preferences.sync()) << what;
    expectAsQSettings(preferences, "after the save");
    expectAsQSettings(Preferences(path), "read again");
  }
}

// A value a person left running on (an open quote, a backslash at the very end) is
// written anew rather than as it stood, so that the line after it stays a line of its
// own: every later save is kept, and the value reads the same start after start.
TEST(PreferencesStore, AValueThatRunsOnIsWrittenAnewAndSwallowsNoLaterLine) {
  const std::pair<const char*, QByteArray> files[] = {
      {"an open quote", "[General]\nvirtualSourceName=\"My Synth\n"},
      {"an open quote at the very end", "[General]\nvirtualSourceName=\"My Synth"},
      {"a backslash at the very end", "[General]\nvirtualSourceName=abc\\"},
      {"a backslash and a carriage return at the very end", "[General]\nvirtualSourceName=abc\\\r"},
      {"an open quote before other keys", "[General]\nvirtualSourceName=\"My Synth\nmiddleC=C3\n[window]\nx=1\n"},
  };
  for (const auto& [what, text] : files) {
    QTemporaryDir dir;
    const QString path = settingsFileHolding(dir, text);
    const Preferences first(path);
    const QVariant name = first.value(Preferences::virtualSourceNameKey);
    QStringList keys = QSettings(path, QSettings::IniFormat).allKeys();
    // Three starts, each switching the appearance.
    for (const char* appearance : {"dark", "light", "dark"}) {
      Preferences start(path);
      EXPECT_EQ(described(start.value(Preferences::virtualSourceNameKey)), described(name)) << what << ", " << appearance;
      start.setValue(Preferences::appearanceKey, appearance);
      ASSERT_TRUE(start.sync()) << what;
      if (!keys.contains(Preferences::appearanceKey)) keys << Preferences::appearanceKey;
      // Read back, the file holds what was written, by Korvane and by QSettings alike.
      const Preferences again(path);
      const QSettings qt(path, QSettings::IniFormat);
      EXPECT_EQ(again.value(Preferences::appearanceKey), appearance) << what;
      EXPECT_EQ(described(again.value(Preferences::virtualSourceNameKey)), described(name)) << what;
      QStringList qtKeys = qt.allKeys();
      qtKeys.sort();
      keys.sort();
      EXPECT_EQ(qtKeys, keys) << what;
      for (const QString& key : keys)
        EXPECT_EQ(described(qt.value(key)), described(start.value(key))) << what << ": " << key.toStdString();
    }
  }
}

}  // namespace
}  // namespace korvane
