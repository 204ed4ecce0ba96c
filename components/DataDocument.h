#pragma once
// Raw bytes for the export panels (CSV log, JSON presets). The document never looks
// at the bytes; reading and writing never report errors.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane {

struct DataDocument {
  QByteArray data;

  // Content types, readable and writable, in this order.
  static QStringList contentTypes() { return {QStringLiteral("text/csv"), QStringLiteral("application/json")}; }
  // The name filters a file dialog shows for them.
  static QStringList nameFilters();

  // The file's bytes, or empty bytes when it has none or can't be read.
  static DataDocument read(const QString& path);
  // Writes the bytes unchanged; false only when the file can't be written.
  bool write(const QString& path) const;
};

}  // namespace korvane
