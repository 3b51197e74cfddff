#include "platform/ui/stop_signals.h"

#include <QApplication>
#include <QDialog>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace qx::platform {

namespace {

// One pipe per watcher, so several (the framework's and a program's own)
// each hear every request; the handler writes a byte to each.
constexpr int kMaxStopWatchers = 8;

// Every signal that asks a program to end: the hub's SIGTERM, Ctrl+C, a
// closed terminal's SIGHUP and Ctrl+\'s SIGQUIT all take the normal close.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
std::atomic<int> stopWriteEnds[kMaxStopWatchers] = {-1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int) {
    stopSignalled.store(true);
    const char byte = 1;
    for (std::atomic<int>& end : stopWriteEnds) {
        const int fd = end.load();
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
        }
    }
}

}  // namespace

}  // namespace qx::platform

namespace qx::platform {

bool StopSignalReceived() {
    return stopSignalled.load();
}

std::unique_ptr<QSocketNotifier> WatchStopSignals(std::function<void()> stop) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    int slot = -1;
    for (int i = 0; i < kMaxStopWatchers && slot < 0; ++i) {
        int free = -1;
        if (stopWriteEnds[i].compare_exchange_strong(free, ends[1])) {
            slot = i;
        }
    }
    if (slot < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    const int readEnd = ends[0];
    auto notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                     [readEnd, stop = std::move(stop)] {
                         char byte;
                         while (::read(readEnd, &byte, 1) > 0) {
                         }
                         stop();
                     });
    // The watcher ends with its notifier: its pipe is taken out of the
    // handler's list before it closes.
    QObject::connect(notifier.get(), &QObject::destroyed, [slot, ends] {
        stopWriteEnds[slot].store(-1);
        ::close(ends[1]);
        ::close(ends[0]);
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    return notifier;
}

namespace {

void CloseWindowsOnceForStop() {
    for (int guard = 0; guard < 64; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
    }
}

}  // namespace

void StopWindowCloser::Start() {
    CloseWindowsOnceForStop();
    if (!timer_.isActive()) {
        QObject::connect(&timer_, &QTimer::timeout, [] { CloseWindowsOnceForStop(); });
        timer_.start(50);
    }
}

}  // namespace qx::platform
