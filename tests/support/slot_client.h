// A module's side of the hub's mailslot protocol, as a test drives it: its
// own slot, registration, filters, requests to send and the records that
// come back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"

namespace qx::rig {

using Bytes = std::vector<std::uint8_t>;

class SlotClient {
  public:
    explicit SlotClient(std::string name);

    // Creates its slot, opens the hub's (waiting up to `limit` for it),
    // registers and takes the token. As a module program does, it then
    // accepts records from the hub's process alone.
    bool Register(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Adds a source-address filter and waits for its acknowledgement.
    bool AddAddressFilter(std::uint8_t address);
    bool Unregister();  // and waits for ClientUnregistered

    bool Send(const Bytes& request);
    bool SendFrame(std::uint32_t dgn, std::uint8_t priority, const Bytes& data);

    std::optional<Bytes> Next(std::chrono::milliseconds limit);
    // Reads records until one satisfies `match` (the others are kept in
    // skipped()); the matching one, or nullopt after `limit`.
    std::optional<Bytes> WaitForRecord(const std::function<bool(const Bytes&)>& match,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The next cooked record from `source` with `dgn` (its destination byte
    // ignored).
    std::optional<rvc::CookedFrameRecord> WaitForCooked(
        std::uint8_t source, std::uint32_t dgn,
        std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::uint32_t token() const { return token_; }
    std::optional<int> hubProcess() const { return hubPid_; }
    const std::vector<Bytes>& skipped() const { return skipped_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::unique_ptr<platform::MailslotReader> slot_;
    std::unique_ptr<platform::MailslotWriter> hub_;
    std::optional<int> hubPid_;
    std::uint32_t token_ = 0;
    std::vector<Bytes> skipped_;
};

}  // namespace qx::rig
