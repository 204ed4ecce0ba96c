#include "components/DataDocument.h"

#include <QCoreApplication>
#include <QFile>

#include "model/AtomicWrite.h"  // its own small library below the model: the one checked file write

namespace korvane {

QStringList DataDocument::nameFilters() {
  return {QCoreApplication::translate("DataDocument", "Comma-separated text (*.csv)"),
          QCoreApplication::translate("DataDocument", "JSON (*.json)")};
}

DataDocument DataDocument::read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return {file.readAll()};
}

bool DataDocument::write(const QString& path, QString* error) const { return writeAtomically(path, data, error); }

}  // namespace korvane
