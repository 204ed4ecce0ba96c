/*
 * Turns SIGTERM, SIGINT and SIGHUP into a normal quit. The constructor creates a socket pair,
 * watches one end with a QSocketNotifier and installs a handler that writes the signal number as
 * one byte to the other end. readSignal then runs on the event loop, emits quitRequested and
 * quits. The destructor restores the default handlers and closes both ends.
 */
#include "model/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {

namespace {

// Kept at file scope because the signal handler can reach no object.
int pipeFds[2] = {-1, -1};
std::atomic<bool> installedOnce{false};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only calls write, and restores errno, so the code that the signal interrupted sees its own errno
// unchanged.
extern "C" void onQuitSignal(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const auto written = ::write(pipeFds[0], &byte, 1);
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  // A second instance returns here with installed_ false, and its destructor then does nothing.
  if (installedOnce.exchange(true)) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
    // Reset so that a later instance can try again.
    installedOnce = false;
    return;
  }
  notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
  for (int signalNumber : handledSignals) {
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
  }
  installed_ = true;
}

QuitSignals::~QuitSignals() {
  if (!installed_) return;
  for (int signalNumber : handledSignals) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
  }
  // The notifier is disabled before its descriptor is closed.
  notifier_->setEnabled(false);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
  installedOnce = false;
}

void QuitSignals::readSignal() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(pipeFds[1], &byte, 1) == 1) last = byte;
  if (last == 0) return;
  emit quitRequested(last);
  QCoreApplication::quit();
}

}  // namespace korvane
