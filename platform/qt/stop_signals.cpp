/*
 * Carries stop signals (SIGTERM, SIGINT, SIGHUP) to the window thread through one pipe shared by
 * every watcher: the handler only writes a byte, which is async-signal-safe, and each notifier on
 * the read end drains the pipe and then calls its own callback.
 */
#include "platform/qt/stop_signals.h"

#include <QApplication>
#include <QDialog>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

namespace qx::platform {

std::unique_ptr<QSocketNotifier> WatchStopSignals(std::function<void()> stop) {
    // Made once and reused by later watchers; non-blocking so the drain loop stops when the pipe
    // is empty and a full pipe never blocks the handler.
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [stop = std::move(stop)] {
        char byte;
        while (::read(stopPipe[0], &byte, 1) > 0) {
        }
        stop();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    return notifier;
}

void CloseOnStop(QDialog* main) {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == main) {
            break;
        }
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            break;  // a box that will not close: the window still goes below
        }
    }
    if (main != nullptr) {
        main->reject();
    }
}

}  // namespace qx::platform
