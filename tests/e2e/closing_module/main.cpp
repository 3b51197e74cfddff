// A module program for the hub's closing test: it registers with the hub,
// writes "registered" to the file named by $QX_CLOSER_OUT and waits. On
// SIGTERM it does what a module's closing does: sends one last frame
// through the hub (as Brisel sends its lock), takes a moment, unregisters
// and ends.
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/slot_client.h"

int main() {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    const char* out = std::getenv("QX_CLOSER_OUT");
    if (out == nullptr) {
        return 2;
    }
    qx::rig::SlotClient client("E2ECLOSER");
    if (!client.Register()) {
        return 3;
    }
    std::ofstream(out) << "registered\n";
    int signal = 0;
    sigwait(&term, &signal);
    if (!client.SendFrame(0xEF45, 6, {0xC1, 0x05, 0xED, 0x0C, 0x1E, 0xFF, 0xFF, 0xFF})) {
        return 4;
    }
    // A module waiting for its device's answer before it lets go.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return client.Unregister() ? 0 : 5;
}
