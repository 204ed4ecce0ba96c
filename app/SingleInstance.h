#pragma once
// One Korvane per user. Without a Dock, starting Korvane again is how a user gets
// the window back: the new process hands over to the running one (which brings its
// main window to the front) and exits.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace korvane {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

  // "korvane-" followed by the user's numeric ID.
  static QString defaultServerName();
  // Asks a running instance to show its main window; true when one answered.
  bool handOverToRunning(int timeoutMs = 1000);
  // Becomes the running instance (a stale socket of a crashed one is removed first).
  bool listen();
  QString serverName() const { return serverName_; }

 signals:
  // Another start asked for the main window.
  void activationRequested();

 private:
  QString serverName_;
  QLocalServer server_;
};

}  // namespace korvane
