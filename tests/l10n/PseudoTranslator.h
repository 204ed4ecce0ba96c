#pragma once
// The pseudo-translation as the tests install it: a translator that also notes every text
// Korvane asks for and the catalogue lacks. Such a text is one lupdate read otherwise than
// the compiler does (an escape it takes another way, a context it files elsewhere): the
// program asks for it, no translation can ever match, and it shows as written.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <utility>

namespace korvane::testing {

class PseudoTranslator : public QTranslator {
 public:
  // The one the test program installed.
  static PseudoTranslator*& installed() {
    static PseudoTranslator* translator = nullptr;
    return translator;
  }

  QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                    int n = -1) const override {
    QString translation = QTranslator::translate(context, source, disambiguation, n);
    if (translation.isEmpty() && isKorvanes(context) && source && *source) {
      const QMutexLocker lock(&mutex_);
      const QString miss = QStringLiteral("%1: \u00AB%2\u00BB").arg(QLatin1String(context), QString::fromUtf8(source));
      if (!misses_.contains(miss)) misses_ << miss;
    }
    return translation;
  }

  // The texts asked for and missing since the last call.
  QStringList takeMisses() {
    const QMutexLocker lock(&mutex_);
    return std::exchange(misses_, {});
  }

  // Qt's own classes (QFileDialog, QShortcut, ...) translate under their names; their
  // texts come from Qt's catalogue, not ours.
  static bool isKorvanes(const char* context) {
    return context && *context && !(context[0] == 'Q' && context[1] >= 'A' && context[1] <= 'Z');
  }

 private:
  mutable QMutex mutex_;
  mutable QStringList misses_;
};

}  // namespace korvane::testing
