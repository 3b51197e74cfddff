// A request to stop the program from outside (the hub's SIGTERM, Ctrl+C, a
// closed terminal's SIGHUP, SIGQUIT), handed to the window thread: the signal
// handler only writes a byte to a pipe, and `stop` runs from the event
// loop, once for each burst of requests. Every module program takes its
// stop signals here and nowhere else. Several watchers may live at once;
// each hears every request.
#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

namespace qx::platform {

// Installs the handlers; `stop` runs while the returned notifier lives.
// nullptr when the pipe cannot be made: the signals then keep their
// default action.
std::unique_ptr<QSocketNotifier> WatchStopSignals(std::function<void()> stop);

// True once a watched stop signal has arrived, even while the window
// thread is busy and has not run `stop` yet: long work on that thread asks
// it to end early.
bool StopSignalReceived();

// What a stop does to the windows: Start closes the open boxes and dialogs
// from the innermost out (a dialog is rejected), then every window, and
// again every 50 ms while the closer lives, so a window that only opens
// later (a program still starting) closes too.
class StopWindowCloser {
  public:
    void Start();

  private:
    QTimer timer_;
};

}  // namespace qx::platform
