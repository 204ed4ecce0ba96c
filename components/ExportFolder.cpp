/*
 * Picks the folder a save dialog opens in and keeps the last folder saved into in a process-wide
 * string that lasts only for the session. The no-argument overload feeds that string, the
 * documents location and the home path into the three-argument rule.
 */
#include "components/ExportFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvane {

namespace {
// A function-local static, so it starts empty and stays empty until the first save is remembered.
QString& rememberedFolder() {
  static QString folder;
  return folder;
}

// An empty path counts as no folder, so a session with no save yet falls through to the documents
// folder.
bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
}  // namespace

QString exportStartFolder(const QString& remembered, const QString& documents, const QString& home) {
  if (isFolder(remembered)) return remembered;
  if (isFolder(documents)) return documents;
  return home;
}

QString exportStartFolder() {
  return exportStartFolder(rememberedFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                           QDir::homePath());
}

void rememberExportFolder(const QString& savedFilePath) {
  if (savedFilePath.isEmpty()) return;
  // The absolute folder of the chosen file, so a relative path is pinned down when it is saved.
  rememberedFolder() = QFileInfo(savedFilePath).absolutePath();
}

}  // namespace korvane
