#include "model/Preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct PreferencesTest : ::testing::Test {
  QTemporaryDir dir;
  Preferences preferences{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
};

TEST_F(PreferencesTest, LogCapacityConvertsToAPositiveIntegerElse10000) {
  struct Case {
    QVariant stored;
    int expected;
  };
  const Case cases[] = {{QVariant(), 10000},          {QVariant(1000), 1000},      {QVariant("1000"), 1000},
                        {QVariant("fifty"), 10000},   {QVariant(-5), 10000},       {QVariant(0), 10000},
                        {QVariant("50000"), 50000},   {QVariant("1e3x"), 10000},   {QVariant(true), 10000}};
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

// Reading and writing go through scratch files in the temporary folder: without
// one, the file on disk is neither read wrong nor overwritten, and that is reported.
TEST(PreferencesStore, WithoutATemporaryFolderTheFileIsKeptAndTheProblemReported) {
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
  qputenv("TMPDIR", dir.filePath("file").toLocal8Bit());
  {
    Preferences preferences(std::make_unique<QSettings>(path, Preferences::fileFormat()));
    preferences.setValue(Preferences::appearanceKey, "dark");
    EXPECT_FALSE(preferences.sync());
    ASSERT_TRUE(preferences.problem());
    EXPECT_EQ(*preferences.problem(), "the file couldn't be read");
  }
  if (oldTemp.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", oldTemp);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), text);
}

}  // namespace
}  // namespace korvane
