// Not a test: one start's single-instance decision, run as its own process by the
// racing-start tests. Arguments: state folder, server name, user lock name (empty for
// none), the most milliseconds to keep running (a running probe ends at its first
// activation), and a file to wait for, so that probes race: it prints "ready" and
// starts once that file is there. Then prints "running <activations>" (with " deaf"
// when it doesn't listen; "listening" first, as soon as it runs), "handed-over" or
// "unanswered <process found running>".
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "app/SingleInstance.h"
#include "model/InstanceLock.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 6) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  const QString go = QString::fromLocal8Bit(argv[5]);
  while (!QFileInfo::exists(go)) QThread::usleep(200);
  korvane::InstanceLock lock(QString::fromLocal8Bit(argv[1]));
  korvane::SingleInstance instance(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]));
  int activations = 0;
  QObject::connect(&instance, &korvane::SingleInstance::activationRequested, [&activations] {
    ++activations;
    QTimer::singleShot(100, QCoreApplication::instance(), &QCoreApplication::quit);
  });
  switch (instance.start(lock, 3000)) {
    case korvane::SingleInstance::Start::running:
      std::printf("listening\n");
      std::fflush(stdout);
      QTimer::singleShot(QString::fromLocal8Bit(argv[4]).toInt(), &application, &QCoreApplication::quit);
      QCoreApplication::exec();
      std::printf("running %d%s\n", activations, instance.isListening() ? "" : " deaf");
      break;
    case korvane::SingleInstance::Start::handedOver: std::printf("handed-over\n"); break;
    case korvane::SingleInstance::Start::unanswered:
      std::printf("unanswered %lld\n", static_cast<long long>(instance.runningProcess()));
      break;
  }
  return 0;
}
