#pragma once
// The MIDI layer's texts for the user are English, marked for Qt's translation tools
// with KORVANE_TRANSLATE_NOOP (lupdate reads it as QT_TRANSLATE_NOOP). A text shown as
// it stands is translated by whoever shows it, under the same context; one the layer
// completes with values goes through translateText first, which the application points
// at its translation once at start (until then, and without Qt, texts stay as written).

#include <atomic>
#include <string>

#define KORVANE_TRANSLATE_NOOP(context, text) text

namespace korvane::midi {

using TextTranslation = std::string (*)(const char* context, const char* text);

inline std::atomic<TextTranslation>& textTranslation() {
  static std::atomic<TextTranslation> translation{nullptr};
  return translation;
}
inline void setTextTranslation(TextTranslation translation) { textTranslation().store(translation); }
inline std::string translateText(const char* context, const char* text) {
  const TextTranslation translation = textTranslation().load();
  return translation ? translation(context, text) : std::string(text);
}

}  // namespace korvane::midi
