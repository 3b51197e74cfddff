// Quexarion, the hub, while its windows are still to come: it starts as the
// window would (single instance, settings, update check, bus service,
// console, conduits, connect on start-up), runs the main window's 50 ms
// timer work and prints the device list as it changes, until SIGINT or
// SIGTERM; then it exits as the window's closing would.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "hub/app/headless_view.h"
#include "hub/app/hub_context.h"
#include "platform/process.h"

namespace {

timespec AfterMs(std::uint64_t ms) {
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000L;
    return wait;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken by this thread alone: every thread started below inherits the
    // mask, so the signals wait here until the timer loop looks.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HubContext::Options options;
    options.commandLine = qx::platform::ProgramCommandLine(argc, argv);
    HubContext::Outcome outcome = HubContext::Outcome::Running;
    std::unique_ptr<HubContext> context = HubContext::Start(std::move(options), &outcome);
    if (!context) {
        // A second instance ends silently; so does the hand-over to the updater.
        return outcome == HubContext::Outcome::AlreadyRunning ? 1 : 0;
    }

    {
        PrintedDeviceView view(context->manager(), stdout);
        MainWindowCore window(*context, &view);
        Conduit& current = context->currentConduit();
        if (&current == &context->ztConduit()) {
            std::printf("Quexarion: connected through the ZT-series adapter\n");
        } else if (&current == &context->apoxConduit()) {
            std::printf("Quexarion: connected through the USB-CAN adapter\n");
        } else {
            std::printf(
                "Quexarion: not connected (no adapter found, or connecting on start-up is off)\n");
        }
        std::fflush(stdout);

        for (;;) {
            const timespec wait = AfterMs(window.scheduler().MsUntilNextTick());
            const int received = sigtimedwait(&stopSignals, nullptr, &wait);
            if (received == SIGINT || received == SIGTERM) {
                break;
            }
            window.scheduler().RunDue();
        }
    }
    context.reset();
    return 0;
}
