#pragma once
// Raw bytes for the export panels (CSV log, JSON presets). The document never looks
// at the bytes; a failed write says why, so the panel can tell the user.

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
  // Writes the bytes unchanged and atomically; false with the reason in *error when the
  // file can't be written (an existing file then stays as it was).
  bool write(const QString& path, QString* error = nullptr) const;
};

}  // namespace korvane
