#pragma once
// The translations of the user's language, loaded at start: Korvane's own
// (korvane_<language>.qm) from the first translations folder holding one, and Qt's own
// (qtbase_<language>.qm, the standard buttons and dialogs) from Qt's folder. A language
// without a translation is simply not translated.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <vector>

namespace korvane {

// Where an installed Korvane keeps its translations (<prefix>/share/korvane/translations
// beside <prefix>/bin/korvane); a build tree mirrors it (<build>/share/korvane/translations
// beside <build>/app/korvane).
QStringList translationFolders(const QString& executableFolder);

// The translators for `locale` that exist, Korvane's first; each is installed into the
// application and removed again when it is destroyed. The MIDI layer's texts follow them.
std::vector<std::unique_ptr<QTranslator>> installTranslations(const QLocale& locale, const QStringList& folders);

// Points the MIDI layer's texts (which know no Qt) at the application's translators.
void translateMIDILayerTexts();

}  // namespace korvane
