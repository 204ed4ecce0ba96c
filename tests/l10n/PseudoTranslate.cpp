// pseudo_translate <in.ts> <out.ts>: fills every message of a Qt translation source with
// its own source text between the markers ⟦ and ⟧ (plural forms alike), so that a text
// which went through Qt's translation shows the markers and one which didn't shows none.
// Everything else of the file is copied as it stands.

#include "tests/l10n/PseudoMarkers.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// English has two plural forms; the .ts is made for English (lupdate -target-language en).
constexpr int pluralForms = 2;

bool fail(const QString& message) {
  std::fprintf(stderr, "pseudo_translate: %s\n", qPrintable(message));
  return false;
}

bool pseudoTranslate(QIODevice& in, QIODevice& out) {
  QXmlStreamReader reader(&in);
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  QString source;
  bool plural = false;
  int messages = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == u"message") {
      plural = reader.attributes().value(QLatin1String("numerus")) == u"yes";
      source.clear();
    }
    if (reader.isStartElement() && reader.name() == u"source") {
      writer.writeCurrentToken(reader);
      source = reader.readElementText();
      writer.writeCharacters(source);
      writer.writeEndElement();
      continue;
    }
    if (reader.isStartElement() && reader.name() == u"translation") {
      reader.skipCurrentElement();
      writer.writeStartElement(QStringLiteral("translation"));
      const QString marked = korvane::testing::pseudoMarked(source);
      if (plural) {
        for (int form = 0; form < pluralForms; ++form) writer.writeTextElement(QStringLiteral("numerusform"), marked);
      } else {
        writer.writeCharacters(marked);
      }
      writer.writeEndElement();
      ++messages;
      continue;
    }
    writer.writeCurrentToken(reader);
  }
  if (reader.hasError()) return fail(QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
  if (messages == 0) return fail(QStringLiteral("no messages"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: pseudo_translate <in.ts> <out.ts>\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!in.open(QIODevice::ReadOnly)) return fail(in.fileName() + QStringLiteral(": ") + in.errorString()) ? 0 : 1;
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return fail(out.fileName() + QStringLiteral(": ") + out.errorString()) ? 0 : 1;
  if (!pseudoTranslate(in, out)) {
    out.remove();
    return 1;
  }
  return 0;
}
