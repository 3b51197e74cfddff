// Driving a websocket endpoint's asio loop from other threads. websocketpp's
// connections and endpoints are only safe on the thread that runs their
// loop: every call into them from elsewhere goes through here.
//
// Include only from the C++17 translation units that use websocketpp;
// other headers stay free of it.
#pragma once

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <websocketpp/common/network.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace qx::hub::net {

// websocketpp works out the byte order on the first long frame it writes and
// keeps it in a static without a lock, shared by every endpoint of the
// process: two network threads (the hub's and a test relay's) would race on
// it. Each endpoint calls this before starting its thread.
inline void SettleWebsocketByteOrder() {
    static const bool settled = (websocketpp::lib::net::_htonll(0), true);
    (void)settled;
}

// Runs `fn` on the loop's thread without waiting for it; at once when
// called on that thread. Calls posted from one thread run in their order.
inline void PostToLoop(asio::io_context& io, std::function<void()> fn) {
    if (io.get_executor().running_in_this_thread()) {
        fn();
        return;
    }
    asio::post(io, std::move(fn));
}

// Runs `fn` on the loop's thread and waits until it has run. At once when
// called on that thread, and here when the loop has stopped (nothing else
// touches the endpoint then). Waits at most `bound` for a busy loop to
// start it; false when it did not run (it never runs later, then).
inline bool RunOnLoop(asio::io_context& io, const std::function<void()>& fn,
                      std::chrono::milliseconds bound) {
    if (io.get_executor().running_in_this_thread()) {
        fn();
        return true;
    }
    enum class Stage { Waiting, Running, Done, Dropped };
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        Stage stage = Stage::Waiting;
    };
    auto shared = std::make_shared<Shared>();
    // Whoever takes the call out of Waiting runs it (or drops it): it runs once.
    auto take = [shared](Stage to) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->stage != Stage::Waiting)
            return false;
        shared->stage = to;
        return true;
    };
    auto finish = [shared] {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->stage = Stage::Done;
        }
        shared->changed.notify_all();
    };
    // The posted handler may outlive this call (a dropped one stays queued
    // until the loop ends), so it holds its own copy of `fn`.
    asio::post(io, [fn, take, finish] {
        if (take(Stage::Running)) {
            fn();
            finish();
        }
    });
    // A loop that stops never runs what is queued and says nothing: look
    // at it now and then.
    constexpr std::chrono::milliseconds kLook(20);
    const auto until = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (shared->stage == Stage::Waiting) {
        if (io.stopped() || std::chrono::steady_clock::now() >= until)
            break;
        shared->changed.wait_for(lock, kLook);
    }
    if (shared->stage == Stage::Waiting) {
        const bool stopped = io.stopped();
        shared->stage = stopped ? Stage::Running : Stage::Dropped;
        lock.unlock();
        if (!stopped)
            return false;
        fn();
        finish();
        return true;
    }
    // Once started it is short: wait for its end.
    shared->changed.wait(lock, [&] { return shared->stage == Stage::Done; });
    return true;
}

}  // namespace qx::hub::net
