/*
 * Keeps one current ToolGlobals behind an atomic pointer, falling back to a function-local static,
 * and routes log lines and message boxes to the window thread through the poster.
 */
#include "toolkit/framework/tool_globals.h"

#include <utility>

namespace qx::toolkit {

namespace {

ToolGlobals& DefaultGlobals() {
    static ToolGlobals globals;
    return globals;
}

std::atomic<ToolGlobals*> current{nullptr};

}  // namespace

ToolGlobals& Globals() {
    ToolGlobals* g = current.load(std::memory_order_acquire);
    return g != nullptr ? *g : DefaultGlobals();
}

// Each scope saves the pointer it replaced and restores it on exit, so nested scopes must end in
// reverse order.
ScopedGlobals::ScopedGlobals(ToolGlobals& globals)
    : previous_(current.exchange(&globals, std::memory_order_acq_rel)) {}

ScopedGlobals::~ScopedGlobals() {
    current.store(previous_, std::memory_order_release);
}

void ToolGlobals::Post(std::function<void()> effect) {
    if (poster != nullptr) {
        poster->Post(std::move(effect));
    }
}

void ToolGlobals::Log(std::string line) {
    if (poster == nullptr || log == nullptr) {
        return;
    }
    // The sink is copied now, so the posted call uses the sink set at call time. Without a poster
    // or a sink, the line is dropped.
    LogSink* sink = log;
    poster->Post([sink, line = std::move(line)] { sink->AppendLogLine(line); });
}

void ToolGlobals::ShowMessage(qx::platform::OkBox box) {
    if (poster == nullptr || notifier == nullptr) {
        return;
    }
    qx::platform::MessageNotifier* n = notifier;
    poster->Post([n, box = std::move(box)] { n->ShowMessage(box); });
}

}  // namespace qx::toolkit
