// One registered module: its slot (the hub's writing end), its identity and
// its filters. The client table holds clients by shared ownership, so a
// client found by the poll stays alive while the poll uses it even when the
// table drops it meanwhile; once closed, nothing is written to it again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "hub/bus/rvc_filter.h"
#include "platform/mailslot.h"

namespace qx::hub {

class RVCClient {
  public:
    using FilterMap = std::map<std::uint16_t, std::unique_ptr<RVCFilter>>;

    RVCClient(std::string name, std::uint16_t id, std::uint32_t token,
              std::unique_ptr<qx::platform::MailslotWriter> slot);
    virtual ~RVCClient();

    RVCClient(const RVCClient&) = delete;
    RVCClient& operator=(const RVCClient&) = delete;

    // Writes one record. False when the slot is closed or the write failed;
    // a reader that has gone marks the client gone, and it is then skipped
    // and removed from the table. Writes never wait for one another, so a
    // frame never queues behind an answer waiting for room in a full slot.
    bool Write(std::span<const std::uint8_t> record, std::chrono::milliseconds wait);
    // Closes the slot. Waits for a write in progress; nothing is written after.
    void Close();
    bool gone() const { return gone_.load(std::memory_order_relaxed); }
    // Looks whether the module has closed its slot (its program ended)
    // without writing to it; marks the client gone when it has.
    bool CheckGone();

    // "Client ID: ..." with its raw and cooked filters.
    virtual std::string Report() const;

    const std::string& name() const { return name_; }
    std::uint16_t id() const { return id_; }
    std::uint32_t token() const { return token_; }
    // Records dropped because the slot was full.
    std::uint64_t drops() const;
    // The program that reads the slot, as the system names its process;
    // empty when unknown.
    const std::string& program() const { return program_; }

    // The filter maps and the removed flag belong to the manager's client
    // table and are touched only under its lock.
    FilterMap rawFilters;
    FilterMap cookedFilters;
    bool removed = false;
    // The process that reads the client's slot (0 when unknown).
    int process = 0;
    // It sends its writes stamped with its token: the hub can tell it
    // whose writes a refusal answers.
    std::atomic<bool> stampsWrites{false};
    // The link epoch the client registered in: a stamp of 0 (the program
    // not yet told any) means it, as the state told just after the
    // registration's answer would have.
    std::atomic<std::uint32_t> registeredEpoch{0};

    // Takes out every filter that the removal request names, raw map first.
    std::vector<std::unique_ptr<RVCFilter>> TakeMatchingFilters(const rvc::FilterRequest& request);
    // Takes out every filter, raw map first.
    std::vector<std::unique_ptr<RVCFilter>> TakeAllFilters();

  private:
    const std::string name_;
    const std::uint16_t id_;
    const std::uint32_t token_;
    std::string program_;
    // Shared by writes, held alone by Close.
    mutable std::shared_mutex slotMutex_;
    std::unique_ptr<qx::platform::MailslotWriter> slot_;
    std::atomic<bool> gone_{false};
};

}  // namespace qx::hub
