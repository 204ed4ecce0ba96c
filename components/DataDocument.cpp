#include "components/DataDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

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

bool DataDocument::write(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(data) != data.size()) return false;
  return file.commit();
}

}  // namespace korvane
