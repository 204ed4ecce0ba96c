// Loading the user's language at start: Korvane's translation from the first folder that
// has one, nothing (and no complaint) for a language without one.

#include "app/Translations.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Translations, AnInstalledKorvaneKeepsThemUnderShareBesideItsBinFolder) {
  EXPECT_EQ(translationFolders(QStringLiteral("/opt/korvane/bin")),
            QStringList{QStringLiteral("/opt/korvane/share/korvane/translations")});
  EXPECT_EQ(translationFolders(QStringLiteral("/home/me/korvane/build/app")),
            QStringList{QStringLiteral("/home/me/korvane/build/share/korvane/translations")});
}

TEST(Translations, TheLanguagesFileComesFromTheFirstFolderHoldingOne) {
  QTemporaryDir first, second, third;
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_PSEUDO_QM), second.filePath(QStringLiteral("korvane_de.qm"))));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_PSEUDO_QM), third.filePath(QStringLiteral("korvane_de.qm"))));
  const QStringList folders{first.path(), second.path(), third.path()};

  const auto german = installTranslations(QLocale(QLocale::German, QLocale::Germany), folders);
  ASSERT_FALSE(german.empty());
  EXPECT_EQ(german.front()->filePath(), second.filePath(QStringLiteral("korvane_de.qm")));
  EXPECT_EQ(german.front()->translate("korvane::MainWindow", "Korvane"), QStringLiteral("\u27E6Korvane\u27E7"));

  // No file for the language: Korvane's texts stay as they are written.
  auto isKorvanes = [](const std::unique_ptr<QTranslator>& translator) {
    return QFileInfo(translator->filePath()).fileName().startsWith(QStringLiteral("korvane_"));
  };
  const auto french = installTranslations(QLocale(QLocale::French, QLocale::France), folders);
  EXPECT_TRUE(std::none_of(french.begin(), french.end(), isKorvanes));
  const auto none = installTranslations(QLocale(QLocale::German, QLocale::Germany), {first.filePath("missing")});
  EXPECT_TRUE(std::none_of(none.begin(), none.end(), isKorvanes));
}

}  // namespace
}  // namespace korvane
