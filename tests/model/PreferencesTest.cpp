#include "model/Preferences.h"
#include "model/PortNames.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"

namespace korvane {
namespace {

using testing::spinUntil;

struct PreferencesTest : ::testing::Test {
  QTemporaryDir dir;
  Preferences preferences{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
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
  Preferences preferences(std::make_unique<QSettings>(path, Preferences::fileFormat()));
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
  Preferences reopened(std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat));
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

  Preferences carried(std::make_unique<QSettings>(path, Preferences::fileFormat()));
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
  const QSettings now(Preferences::fileFormat(), QSettings::UserScope, QStringLiteral("Korvane"),
                      QStringLiteral("Korvane"));
  EXPECT_EQ(now.fileName(), before.fileName());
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
    const QString path = dir.filePath("Korvane.conf");
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text);
    }
    Preferences preferences(std::make_unique<QSettings>(path, Preferences::fileFormat()));
    EXPECT_EQ(preferences.logCapacity(), 1000) << what;
    EXPECT_FALSE(preferences.middleCIsC4()) << what;
    for (int save = 0; save < 2; ++save) {
      preferences.setValue(Preferences::appearanceKey, save == 0 ? "dark" : "light");
      EXPECT_TRUE(preferences.sync()) << what << " save " << save;
      EXPECT_FALSE(preferences.problem()) << what << " save " << save;
    }
    Preferences reopened(std::make_unique<QSettings>(path, QSettings::IniFormat));
    EXPECT_EQ(reopened.value(Preferences::appearanceKey), "light") << what;
    EXPECT_EQ(reopened.logCapacity(), 1000) << what;
    EXPECT_FALSE(reopened.middleCIsC4()) << what;
  }
}

// Reading needs no temporary folder; a save without one keeps the file, says why and
// goes through once the folder is back.
TEST(PreferencesStore, WithoutATemporaryFolderTheFileIsReadKeptAndSavedOnceItIsBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Korvane.conf");
  const QByteArray text = "[General]\nlogCapacity=1000\nmiddleC=C3\n";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    QFile notAFolder(dir.filePath("file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
  }
  const QByteArray oldTemp = qgetenv("TMPDIR");
  const auto restoreTemp = [oldTemp] {
    if (oldTemp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTemp);
  };
  const auto restoreAtEnd = qScopeGuard(restoreTemp);
  qputenv("TMPDIR", dir.filePath("file").toLocal8Bit());
  Preferences preferences(std::make_unique<QSettings>(path, Preferences::fileFormat()));
  EXPECT_EQ(preferences.logCapacity(), 1000);
  EXPECT_FALSE(preferences.middleCIsC4());
  preferences.setValue(Preferences::appearanceKey, "dark");
  EXPECT_FALSE(preferences.sync());
  ASSERT_TRUE(preferences.problem());
  EXPECT_EQ(*preferences.problem(),
            QStringLiteral("the temporary folder \u201C%1\u201D can't be written (Not a directory)").arg(dir.filePath("file")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), text);
  file.close();

  QCoreApplication::processEvents();  // the save the change asked for fails the same way
  ASSERT_TRUE(preferences.problem());

  restoreTemp();
  EXPECT_TRUE(spinUntil([&] { return !preferences.problem(); }));  // tried again without being asked
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("appearance=dark"));
}

}  // namespace
}  // namespace korvane
