// The pseudo-translation tests run with one QApplication on the offscreen platform, in
// our style and light palette, with the pseudo-translation installed before any window
// exists: every text that goes through Qt's translation then reads ⟦source⟧.
#include "app/Translations.h"
#include "components/Theme.h"
#include "tests/l10n/PseudoTranslator.h"
#include "tests/support/ShellTestSetup.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QApplication application(argc, argv);
  korvane::testing::PseudoTranslator pseudo;
  korvane::testing::PseudoTranslator::installed() = &pseudo;
  if (!pseudo.load(QStringLiteral(KORVANE_PSEUDO_QM)) || !QCoreApplication::installTranslator(&pseudo)) {
    std::fprintf(stderr, "can't load the pseudo-translation %s\n", KORVANE_PSEUDO_QM);
    return 1;
  }
  korvane::translateMIDILayerTexts();
  korvane::testing::setUpShellLikeMain();
  QApplication::setPalette(korvane::theme::lightPalette());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
