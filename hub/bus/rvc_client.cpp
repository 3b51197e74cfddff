/*
 * Wraps one module's mailslot writer in a reader-writer lock. Writes, the gone check and the drop
 * count share that lock, while Close takes it alone and resets the writer, after which every write
 * returns false. A write that finds the reader gone, or CheckGone seeing the same, sets the gone
 * flag, which Write checks before it touches the slot. The filter maps are emptied by moving
 * entries into a returned vector, raw map before cooked, so the caller decides what becomes of
 * them outside the maps.
 */
#include "hub/bus/rvc_client.h"

#include <optional>

#include "platform/process.h"
#include "platform/text.h"

namespace qx::hub {

using qx::platform::SlotError;

RVCClient::RVCClient(std::string name, std::uint16_t id, std::uint32_t token,
                     std::unique_ptr<qx::platform::MailslotWriter> slot)
    : name_(std::move(name)), id_(id), token_(token), slot_(std::move(slot)) {
    // The reading process is asked for only once, here. program_ stays empty when there is no slot
    // or the writer cannot name its reader.
    if (slot_) {
        if (const std::optional<int> reader = slot_->ReaderProcess()) {
            program_ = qx::platform::ProgramNameOf(*reader);
        }
    }
}

RVCClient::~RVCClient() {
    Close();
}

bool RVCClient::Write(std::span<const std::uint8_t> record, std::chrono::milliseconds wait) {
    // The shared lock lets concurrent writes run side by side; only Close waits for them. A
    // timeout or any failure other than ReaderGone returns false without marking the client gone.
    std::shared_lock<std::shared_mutex> lock(slotMutex_);
    if (!slot_ || gone()) {
        return false;
    }
    const SlotError result = slot_->Write(record.data(), record.size(), wait);
    if (result == SlotError::ReaderGone) {
        gone_.store(true, std::memory_order_relaxed);
    }
    return result == SlotError::None;
}

bool RVCClient::CheckGone() {
    // Taken shared so that Close cannot reset the writer during the check. After Close this only
    // returns the flag as it already stands.
    std::shared_lock<std::shared_mutex> lock(slotMutex_);
    if (slot_ && slot_->ReaderGone()) {
        gone_.store(true, std::memory_order_relaxed);
    }
    return gone();
}

void RVCClient::Close() {
    std::unique_lock<std::shared_mutex> lock(slotMutex_);
    slot_.reset();
}

std::uint64_t RVCClient::drops() const {
    std::shared_lock<std::shared_mutex> lock(slotMutex_);
    return slot_ ? slot_->drops() : 0;
}

std::string RVCClient::Report() const {
    // The Handle column shows the client's token, its handle on this hub.
    std::string text = qx::platform::StrPrintf("Client ID: %04X  Slot: %s  Handle: %08X\r\n", id_,
                                               name_.c_str(), token_);
    // The dropped line appears only once at least one record has been lost.
    if (const std::uint64_t dropped = drops(); dropped > 0) {
        text += qx::platform::StrPrintf("  Dropped (slot full): %llu\r\n",
                                        static_cast<unsigned long long>(dropped));
    }
    text += "  Raw Filters\r\n";
    for (const auto& [key, filter] : rawFilters) {
        text += qx::platform::StrPrintf("    %04X ", key) + filter->Report();
    }
    text += "  Cooked Filters\r\n";
    for (const auto& [key, filter] : cookedFilters) {
        text += qx::platform::StrPrintf("    %04X ", key) + filter->Report();
    }
    return text;
}

namespace {

void TakeMatching(RVCClient::FilterMap& map, const rvc::FilterRequest& request, bool all,
                  std::vector<std::unique_ptr<RVCFilter>>& taken) {
    // Erasing through the iterator that erase returns keeps the walk valid. With `all` set the
    // request is never consulted, and every entry moves.
    for (auto it = map.begin(); it != map.end();) {
        if (all || it->second->MatchesRemoveRequest(request)) {
            taken.push_back(std::move(it->second));
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

std::vector<std::unique_ptr<RVCFilter>> RVCClient::TakeMatchingFilters(
    const rvc::FilterRequest& request) {
    std::vector<std::unique_ptr<RVCFilter>> taken;
    TakeMatching(rawFilters, request, false, taken);
    TakeMatching(cookedFilters, request, false, taken);
    return taken;
}

std::vector<std::unique_ptr<RVCFilter>> RVCClient::TakeAllFilters() {
    std::vector<std::unique_ptr<RVCFilter>> taken;
    // An empty request is enough here, since `all` skips matching.
    TakeMatching(rawFilters, {}, true, taken);
    TakeMatching(cookedFilters, {}, true, taken);
    return taken;
}

}  // namespace qx::hub
