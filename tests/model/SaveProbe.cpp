// Not a test: saves one file over and over, as a Korvane that gets killed in the middle
// of a save, for the tests that kill it. Argument: the file. Prints "saving" once the
// first save is done; each save writes "save <n>" and a filler of a fixed size.
#include <QCoreApplication>
#include <QString>

#include <cstdio>

#include "model/AtomicWrite.h"

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc != 2) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  for (long save = 0;; ++save) {
    QByteArray bytes = "save " + QByteArray::number(save) + '\n';
    bytes += QByteArray(300'000 - bytes.size(), 'x');
    if (!korvane::writeAtomically(path, bytes)) return 1;
    if (save == 0) {
      std::printf("saving\n");
      std::fflush(stdout);
    }
  }
}
