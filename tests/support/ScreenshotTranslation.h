#pragma once
// The screenshot programs show the screens in the translation KORVANE_TRANSLATION names
// (a .qm file, such as the l10n test's pseudo-translation), to look at them translated.

#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>

namespace korvane::testing {

class ScreenshotTranslation {
 public:
  ScreenshotTranslation() {
    const QString path = qEnvironmentVariable("KORVANE_TRANSLATION");
    if (path.isEmpty()) return;
    if (translator_.load(path) && QCoreApplication::installTranslator(&translator_)) return;
    std::fprintf(stderr, "can't load the translation %s\n", qPrintable(path));
  }

 private:
  QTranslator translator_;
};

}  // namespace korvane::testing
