#include "model/Preferences.h"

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

}  // namespace
}  // namespace korvane
