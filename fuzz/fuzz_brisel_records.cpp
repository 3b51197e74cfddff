// Messages from the hub as Brisel's KV214 session pumps them from its slot:
// registration answers, acknowledgements and frames from any source, into
// the module state and the generator-start criteria. Each input runs on a
// fresh session, so a finding replays alone.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "brisel/core/kv214_session.h"
#include "fuzz/fuzz_check.h"
#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"

using fuzz::Check;

namespace {

struct Hub final : qx::brisel::HubLink {
    bool Write(std::span<const std::uint8_t> message) override {
        Check(!message.empty() && message.size() <= qx::mailslot::kMaxRequestSize);
        return true;
    }
    std::optional<std::vector<std::uint8_t>> Read() override {
        if (messages.empty()) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> message = std::move(messages.front());
        messages.pop_front();
        return message;
    }
    std::deque<std::vector<std::uint8_t>> messages;
};

struct View final : qx::brisel::MainView {
    void WriteLog(const std::string&) override {}
    Answer AskUnlock() override { return answer; }
    void ShowUnlockAttempt() override {}
    void UpdateButtons() override {}
    Answer answer = Answer::No;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    Hub hub;
    View view;
    view.answer = static_cast<View::Answer>(data[0] % 3);
    qx::brisel::MainConfig config;
    config.addresses = {0x42, 0x42};
    config.clientName = "KV21234";
    qx::platform::FakeClock clock;
    qx::brisel::Kv214Session logic(hub, view, config, clock);
    logic.Start();

    std::size_t at = 1;
    // Each message: its length (2 bytes, low first, at most 2047), its
    // bytes; every message is pumped as it arrives.
    while (size - at >= 2) {
        const std::size_t length = (data[at] | data[at + 1] << 8) % 2048;
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        hub.messages.emplace_back(data + at, data + at + taken);
        at += taken;
        (void)logic.Pump();
    }
    for (const qx::brisel::MainButtonInfo& info : qx::brisel::MainButtons()) {
        (void)logic.Enabled(info);
    }
    logic.SendFeatureRequests();
    if (!logic.BeginDone()) {
        // The hub never answers: the wait ends on the clock.
        while (!logic.DonePoll()) {
            clock.AdvanceMs(qx::brisel::Kv214Session::kDonePollMs);
        }
    }
    return 0;
}
