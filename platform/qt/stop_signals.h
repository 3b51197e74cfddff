// A request to stop the program from outside (the hub's SIGTERM, Ctrl+C, a
// closed terminal's SIGHUP), handed to the window thread: the signal
// handler only writes a byte to a pipe, and `stop` runs from the event
// loop, once for each burst of requests. Several watchers may live at once
// (the framework's and a program's own); each hears every request.
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

class QDialog;

namespace qx::platform {

// Installs the handlers; `stop` runs while the returned notifier lives.
// nullptr when the pipe cannot be made: the signals then keep their
// default action.
std::unique_ptr<QSocketNotifier> WatchStopSignals(std::function<void()> stop);

// The usual answer to a stop request: closes the boxes open over `main`,
// then `main` as its cancel button does, so the program ends in order.
// Nothing happens to a null `main`.
void CloseOnStop(QDialog* main);

}  // namespace qx::platform
