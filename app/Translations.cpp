/*
 * Loads and installs the translators for a locale and points the MIDI layer's texts at them.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/midi/TranslatableText.h"

namespace korvane {

QStringList translationFolders(const QString& executableFolder) {
  // One folder relative to the executable's, with cleanPath resolving the "..".
  return {QDir::cleanPath(executableFolder + QStringLiteral("/../share/korvane/translations"))};
}

std::vector<std::unique_ptr<QTranslator>> installTranslations(const QLocale& locale, const QStringList& folders) {
  std::vector<std::unique_ptr<QTranslator>> installed;
  auto install = [&](const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    // A translator that finds no file is destroyed at once, never installed.
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) return false;
    QCoreApplication::installTranslator(translator.get());
    installed.push_back(std::move(translator));
    return true;
  };
  for (const QString& folder : folders)
    if (install(QStringLiteral("korvane"), folder)) break;
  install(QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  translateMIDILayerTexts();
  return installed;
}

void translateMIDILayerTexts() {
  // Each text is looked up at call time and returned as a std::string.
  midi::setTextTranslation(
      [](const char* context, const char* text) { return QCoreApplication::translate(context, text).toStdString(); });
}

}  // namespace korvane
