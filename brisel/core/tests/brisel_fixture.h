// A hub link that records what the program writes and hands it queued
// records, a view that records log lines and answers the unlock prompt, and
// a frame recorder for the dialogs.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "brisel/core/dialog_core.h"
#include "brisel/core/kv214_session.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/link/hub_client.h"

namespace qx::brisel::test {

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

inline std::vector<std::uint8_t> CookedRecord(std::uint32_t dgn, std::vector<std::uint8_t> data,
                                              std::uint8_t source = 0xFA) {
    return mailslot::EncodeCookedMessage(dgn, source, data);
}

// The send request inside a message to the hub: the message itself, or
// what a stamp (token and epoch) wraps.
inline std::span<const std::uint8_t> SendRequestIn(std::span<const std::uint8_t> message) {
    if (const auto stamped = mailslot::DecodeSendInEpoch(message)) {
        return stamped->request;
    }
    return message;
}

// The request the hub receives for a frame (or a long message) the program
// hands its hub client, before any stamp.
template <class Frame>
std::vector<std::uint8_t> AsTheHubReceivesIt(const Frame& frame) {
    struct Transport : qx::toolkit::HubTransport {
        bool Write(std::span<const std::uint8_t> message) override {
            written.assign(message.begin(), message.end());
            return true;
        }
        std::optional<std::vector<std::uint8_t>> Read() override { return std::nullopt; }
        std::vector<std::uint8_t> written;
    } transport;
    qx::toolkit::HubClient client(transport);
    client.Send({.dgn = frame.dgn, .priority = frame.priority, .data = frame.data});
    return transport.written;
}

class FakeHub : public HubLink {
  public:
    bool HubRunning() override { return running; }
    bool Write(std::span<const std::uint8_t> message) override {
        if (gone) {
            return false;
        }
        written.emplace_back(message.begin(), message.end());
        return true;
    }
    std::optional<std::vector<std::uint8_t>> Read() override {
        if (onRead) {
            onRead();
        }
        if (incoming.empty()) {
            return std::nullopt;
        }
        auto message = std::move(incoming.front());
        incoming.pop_front();
        return message;
    }
    void Queue(std::vector<std::uint8_t> message) { incoming.push_back(std::move(message)); }
    void QueueFrame(std::uint32_t dgn, std::vector<std::uint8_t> data) {
        Queue(CookedRecord(dgn, std::move(data)));
    }
    // The hub's answer to the registration, carrying `token`.
    void QueueRegistered(std::uint32_t token) {
        const auto reply = mailslot::EncodeClientRegistered(token);
        Queue({reply.begin(), reply.end()});
    }
    // The hub's gate refusing a frame of `dgn` (`why`, in `state`).
    void QueueRefused(rvc::NotSent why, rvc::HubState state, std::uint32_t dgn) {
        const auto record = mailslot::EncodeSendRefused(
            {.why = why, .state = state, .dgn = dgn, .source = j1939::kHubAddress});
        Queue({record.begin(), record.end()});
    }

    // The single frames written (send-frame requests only), from `from` on.
    std::vector<SentFrame> SentFrames(std::size_t from = 0) const {
        std::vector<SentFrame> out;
        for (std::size_t i = from; i < written.size(); ++i) {
            if (auto request = mailslot::DecodeSendFrame(SendRequestIn(written[i]))) {
                SentFrame f;
                f.dgn = request->dgn;
                f.priority = request->priority;
                std::copy_n(request->data.begin(), std::min<std::size_t>(8, request->length),
                            f.data.begin());
                out.push_back(f);
            }
        }
        return out;
    }

    std::vector<std::vector<std::uint8_t>> written;
    std::deque<std::vector<std::uint8_t>> incoming;
    std::function<void()> onRead;
    bool gone = false;    // every write fails
    bool running = true;  // false: nothing listens at the hub's slot
};

class FakeView : public MainView {
  public:
    void WriteLog(const std::string& line) override { log.push_back(line); }
    void ShowChangeOutcome(const std::string& line) override { outcomes.push_back(line); }
    Answer AskUnlock() override {
        ++prompts;
        if (duringPrompt) {
            duringPrompt();
        }
        return answer;
    }
    void ShowUnlockAttempt() override {
        ++unlockAttempts;
        if (duringAttempt) {
            duringAttempt();
        }
    }
    void UpdateButtons() override { ++buttonUpdates; }
    void ShowStatus(const std::string& note) override { status = note; }

    std::vector<std::string> log;
    std::vector<std::string> outcomes;  // said in the dialog in use too
    std::string status;
    Answer answer = Answer::No;
    std::function<void()> duringPrompt;
    std::function<void()> duringAttempt;
    int prompts = 0;
    int unlockAttempts = 0;
    int buttonUpdates = 0;
};

class Recorder : public FrameSender {
  public:
    void Send(const SentFrame& frame) override { frames.push_back(frame); }
    void SendLong(const SentMessage& message) override { messages.push_back(message); }
    std::uint64_t LinkLosses() const override { return losses; }
    qx::toolkit::LinkLoss LastLinkLoss() const override { return loss; }
    // The link as the session would say it: lost so often, the last loss.
    std::uint64_t losses = 0;
    qx::toolkit::LinkLoss loss = qx::toolkit::LinkLoss::kNone;
    std::vector<SentFrame> frames;
    std::vector<SentMessage> messages;
};

// A dialog's surroundings: module state, recorder, default codes, a log.
struct DialogBench {
    ModuleState state;
    Recorder sent;
    LockCodes codes;
    std::vector<std::string> log;
    std::string componentId;
    // The clock the dialogs' polls run on; a test steps it.
    qx::platform::FakeClock clock{1'700'000'000, 5'000};
    DialogContext context{
        state,       sent,    codes,   [this](const std::string& l) { log.push_back(l); },
        componentId, nullptr, nullptr, &clock};
};

// A no-data byte, one letter so that rows of expected frames line up.
constexpr int X = 0xFF;

inline SentFrame Frame(std::uint32_t dgn, std::initializer_list<int> data, int priority = 6) {
    SentFrame f;
    f.dgn = dgn;
    f.priority = static_cast<std::uint8_t>(priority);
    std::size_t i = 0;
    for (int v : data) {
        f.data[i++] = static_cast<std::uint8_t>(v);
    }
    return f;
}

}  // namespace qx::brisel::test
