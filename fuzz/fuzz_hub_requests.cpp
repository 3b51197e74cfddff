// Mailslot requests as the hub's server reads them: each input is a run of
// requests written to the server slot and taken by the poll, against a
// fresh bus service (so a finding replays alone). A module slot named
// "fuzz" exists, so registrations under that name work; what the hub
// writes to it is read and checked to be whole records.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz/hub_fuzz_context.h"
#include "platform/mailslot.h"

using fuzz::Check;
using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;

namespace {

struct ModuleSlot : fuzz::MailslotFolder {
    std::unique_ptr<MailslotReader> slot =
        MailslotReader::Create(qx::mailslot::ClientSlotName("fuzz"));

    void Drain() {
        while (std::optional<std::vector<std::uint8_t>> record = slot->Read()) {
            Check(!record->empty() &&
                  record->size() <= qx::mailslot::kRawHeader + qx::mailslot::kMaxDataLength);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ModuleSlot* module = new ModuleSlot;  // lives to the end of the run
    Check(module->slot != nullptr);
    {
        auto hub = std::make_unique<fuzz::HubFuzzContext>();
        std::unique_ptr<MailslotWriter> server =
            MailslotWriter::Open(qx::mailslot::kServerSlotName);
        Check(server != nullptr);
        std::size_t at = 0;
        // Each request: its length (2 bytes, low first, at most 2047), then
        // its bytes.
        while (size - at >= 2) {
            const std::size_t length = (data[at] | data[at + 1] << 8) % 2048;
            at += 2;
            const std::size_t taken = std::min(length, size - at);
            if (taken > 0) {
                Check(server->Write(data + at, taken) == qx::platform::SlotError::None);
            }
            at += taken;
            hub->manager.PollMailslot();
            module->Drain();
        }
    }
    module->Drain();
    return 0;
}
