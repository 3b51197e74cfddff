// A private mailslot root per test program, a stand-in hub slot, and the
// framework globals wired to recording window interfaces.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mailslot.h"
#include "platform/message_notifier.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/env.h"
#include "tests/kit/scratch.h"
#include "toolkit/framework/gui_poster.h"
#include "toolkit/framework/tool_globals.h"

namespace qx::toolkit {

// A private mailslot root for the test program, removed at its end.
class LinkMailslotRoot {
  public:
    LinkMailslotRoot() : env_("QX_MAILSLOT_DIR", dir_.path()) {}

  private:
    qx::kit::ScratchDir dir_;
    qx::kit::ScopedEnv env_;
};

struct RecordingLog : LogSink {
    void AppendLogLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

struct RecordingNotifier : qx::platform::MessageNotifier {
    void ShowMessage(const qx::platform::OkBox& box) override {
        messages.push_back(box.caption + "|" + box.text);
    }
    std::vector<std::string> messages;
};

struct RecordingView : TextView {
    void SetText(const std::string& t) override { texts.push_back(t); }
    std::vector<std::string> texts;
};

// Globals made current for the test, with recording window interfaces.
struct TestGlobals {
    TestGlobals() : scope(globals) {
        globals.poster = &poster;
        globals.log = &log;
        globals.notifier = &notifier;
    }
    ToolGlobals globals;
    ScopedGlobals scope;
    ManualPoster poster;
    RecordingLog log;
    RecordingNotifier notifier;
};

// Plays the hub: owns the server slot and writes to a client's slot.
class FakeHub {
  public:
    FakeHub() : slot_(qx::platform::MailslotReader::Create(mailslot::kServerSlotName)) {}

    bool ok() const { return slot_ != nullptr; }

    // The next message the tool wrote, or empty when none waits.
    std::vector<std::uint8_t> NextWhole() {
        auto m = slot_->Read();
        return m ? *m : std::vector<std::uint8_t>{};
    }
    // The same, a send request the tool's hub client stamped (token and
    // epoch) as the request inside: what the tool asked to send.
    std::vector<std::uint8_t> Next() {
        std::vector<std::uint8_t> m = NextWhole();
        if (const auto stamped = mailslot::DecodeSendInEpoch(m)) {
            return {stamped->request.begin(), stamped->request.end()};
        }
        return m;
    }
    std::size_t Waiting() {
        std::size_t count = 0, size = 0;
        slot_->Info(&count, &size);
        return count;
    }

    void Send(const std::string& client, std::span<const std::uint8_t> message) {
        if (!writer_) {
            writer_ = qx::platform::MailslotWriter::Open(mailslot::ClientSlotName(client));
        }
        writer_->Write(message.data(), message.size());
    }

  private:
    std::unique_ptr<qx::platform::MailslotReader> slot_;
    std::unique_ptr<qx::platform::MailslotWriter> writer_;
};

// A cooked record of `data` from `source`.
inline std::vector<std::uint8_t> CookedRecord(std::uint32_t dgn, std::uint8_t source,
                                              std::vector<std::uint8_t> data) {
    return mailslot::EncodeCookedMessage(dgn, source, data);
}

inline std::vector<std::uint8_t> RawRecord(std::uint32_t dgn, std::uint8_t source,
                                           std::vector<std::uint8_t> data) {
    rvc::RawFrameRecord record;
    record.dgn = dgn;
    record.source = source;
    record.length = static_cast<std::uint16_t>(data.size());
    std::copy(data.begin(), data.end(), record.data.begin());
    std::vector<std::uint8_t> out(mailslot::kRawHeader + data.size());
    mailslot::EncodeRaw(record, out);
    return out;
}

}  // namespace qx::toolkit
