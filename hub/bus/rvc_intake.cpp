// Frame intake: statistics, the input ring, raw delivery and the
// distribution of complete messages.
#include <algorithm>

#include "hub/bus/rvc_manager.h"
#include "rvc/j1939.h"

namespace qx::hub {

using qx::platform::TimedMutex;

void RVCManager::InputFrame(const rvc::RawFrameRecord& record,
                            std::span<const std::uint8_t> payload) {
    // The lock is already held by this thread when processing a frame led to a send whose echo
    // comes straight back. The echo is queued in pending_ instead of taking the lock again, and
    // the outer call accepts it after the current frame.
    if (intake_.HeldByCurrentThread()) {
        // The echo of something this thread sent while processing a frame:
        // it follows that frame instead of interrupting it.
        pending_.push_back({record, std::vector<std::uint8_t>(payload.begin(), payload.end())});
        return;
    }
    std::lock_guard<IntakeMutex> lock(intake_);
    // Under one hold of the lock, each frame is accepted first and then every echo it caused.
    AcceptLocked(record, payload);
    DrainPendingLocked();
}

void RVCManager::AcceptLocked(const rvc::RawFrameRecord& record,
                              std::span<const std::uint8_t> payload) {
    // While input is held, frames wait in the ring. One slot always stays empty so that full and
    // empty can be told apart, which means the ring holds kRingSize - 1 frames and any further
    // frame is only counted in overruns_.
    if (inputHold()) {
        const std::size_t next = (ringWrite_ + 1) % kRingSize;
        if (next == ringRead_) {
            ++overruns_;
        } else {
            PendingFrame& slot = ring_[ringWrite_];
            slot.record = record;
            slot.payload.assign(payload.begin(), payload.end());
            ringWrite_ = next;
        }
    } else {
        ProcessFrameLocked(record, payload);
    }
    // Every accepted source, whether held or processed, is recorded for TakeRecentAddresses.
    recent_[recentWrite_] = record.source;
    recentWrite_ = (recentWrite_ + 1) % kRecentSize;
}

void RVCManager::DrainPendingLocked() {
    while (!pending_.empty()) {
        // The frame is moved out and popped before it is accepted, because processing it may
        // append further echoes to pending_.
        PendingFrame frame = std::move(pending_.front());
        pending_.pop_front();
        AcceptLocked(frame.record, frame.payload);
    }
}

void RVCManager::SetInputHold() {
    inputHold_.store(true, std::memory_order_relaxed);
}

void RVCManager::DrainInput() {
    WithIntake([&] {
        while (ringRead_ != ringWrite_) {
            PendingFrame frame = std::move(ring_[ringRead_]);
            // The moved-from payload is cleared so the slot is left definitely empty for reuse.
            ring_[ringRead_].payload.clear();
            ringRead_ = (ringRead_ + 1) % kRingSize;
            ProcessFrameLocked(frame.record, frame.payload);
            // Echoes of answers to this frame queue behind it in the ring.
            DrainPendingLocked();
        }
        // Cleared under the lock: no frame can slip into the ring after the
        // last check and wait there until the next rebuild.
        inputHold_.store(false, std::memory_order_relaxed);
    });
}

void RVCManager::ProcessFrameLocked(const rvc::RawFrameRecord& record,
                                    std::span<const std::uint8_t> payload) {
    // Counts go into the current statistics step before any filtering takes place;
    // UpdateStatistics folds them in later.
    ++stats_[record.source].framesSinceStep;
    ++totals_.framesSinceStep;

    // A raw record holds at most 8 data bytes; only the echo of a longer
    // transmission brings the rest along, and only that may claim more.
    rvc::RawFrameRecord raw = record;
    // For example, an echo of length 20 with a 20-byte payload keeps all 20 bytes for the cooked
    // record, if that is within kMaxDataLength. A bus frame claiming 12 with no payload is cut to
    // 8.
    const bool longEcho = record.length > mailslot::kRawDataLength &&
                          payload.size() == record.length &&
                          record.length <= mailslot::kMaxDataLength;
    if (!longEcho && raw.length > mailslot::kRawDataLength) {
        raw.length = mailslot::kRawDataLength;
    }

    rvc::CookedFrameRecord cooked;
    cooked.dgn = raw.dgn;
    cooked.source = raw.source;
    cooked.length = raw.length;
    if (longEcho) {
        std::copy(payload.begin(), payload.end(), cooked.data.begin());
        raw.length = mailslot::kRawDataLength;  // raw records carry the first 8
    } else {
        std::copy_n(raw.data.begin(), raw.length, cooked.data.begin());
        // Bytes past the length, up to eight, are set to 0xFF: a 3-byte frame becomes its 3 bytes
        // followed by five 0xFF.
        std::fill(cooked.data.begin() + raw.length, cooked.data.begin() + mailslot::kRawDataLength,
                  std::uint8_t{0xFF});
    }

    // Transport handling runs first. Refusal owners are then looked up once and shared by raw and
    // cooked delivery. Transport frames go only to the device list, never to module cooked
    // filters.
    HandleTransportLocked(cooked);
    const std::optional<WriteOwners::Writers> writers = RefusalWritersLocked(cooked);
    DeliverRawLocked(raw, writers);
    if (j1939::IsTransport(cooked.dgn)) {
        if (deviceList_ != nullptr) {
            deviceList_->OnFrame(cooked);
        }
    } else {
        DistributeCookedLocked(cooked, writers);
    }
}

template <class Visit>
void RVCManager::WalkClients(Visit&& visit) {
    std::vector<std::shared_ptr<RVCClient>> gone;
    {
        // The table lock is waited for only kFrameTableWait; on a timeout, no client receives this
        // frame.
        std::unique_lock<TimedMutex> table(tableMutex_, kFrameTableWait);
        if (!table.owns_lock()) {
            return;  // no module gets this one rather than stall the bus
        }
        for (const auto& [id, client] : clients_) {
            if (!client->gone()) {
                visit(*client);
            }
            // Checked again after the visit, because a write made during it may have found the
            // reader gone.
            if (client->gone()) {
                gone.push_back(client);
            }
        }
        // A module whose slot has gone, found so here or by an earlier
        // answer, is removed once the walk is over.
        for (const auto& client : gone) {
            EraseClientLocked(client);
            // The taken filters are discarded without a notice, since the owner can no longer
            // read.
            client->TakeAllFilters();
        }
    }
    // Gone clients are announced and closed only after the table lock is released, so Close's wait
    // for writes in progress never runs under that lock.
    for (const auto& client : gone) {
        console_.Printf("Client %s removed: its slot has gone\r\n", client->name().c_str());
        client->Close();
    }
}

std::optional<WriteOwners::Writers> RVCManager::RefusalWritersLocked(
    const rvc::CookedFrameRecord& frame) {
    const auto ack = rvc::DecodeAcknowledgement(frame.dgn, frame.payload());
    const std::uint8_t to = j1939::DestinationOf(frame.dgn);
    // Only an acknowledgement with a nonzero code, addressed to the hub or to all, counts as a
    // refusal. Its writers are then looked up for the source at the current time.
    if (!ack || ack->code == 0 || (to != j1939::kHubAddress && to != j1939::kGlobalAddress)) {
        return std::nullopt;
    }
    return owners_.Refusal(frame.source, *ack, NowMs());
}

void RVCManager::TellOwner(RVCClient& client, const rvc::CookedFrameRecord& frame,
                           const std::optional<WriteOwners::Writers>& writers) {
    // Nothing is written unless the frame was found to be a refusal and this client stamps its
    // writes.
    if (!writers || !client.stampsWrites.load(std::memory_order_relaxed)) {
        return;
    }
    const auto ack = rvc::DecodeAcknowledgement(frame.dgn, frame.payload());
    client.Write(
        mailslot::EncodeRefusalOwner({writers->For(client.token()), frame.source, ack->dgn}),
        options_.frameWriteWait);
}

void RVCManager::DeliverRawLocked(const rvc::RawFrameRecord& record,
                                  const std::optional<WriteOwners::Writers>& writers) {
    FilterFrame frame;
    frame.code = mailslot::kRawRecord;
    frame.dgn = record.dgn;
    frame.source = record.source;
    frame.raw = &record;
    frame.writeWait = options_.frameWriteWait;
    rvc::CookedFrameRecord ack;
    // The cooked copy is built only when a refusal needs telling. It carries at most the raw
    // record's 8 bytes.
    if (writers) {
        ack.dgn = record.dgn;
        ack.source = record.source;
        ack.length = record.length;
        std::copy_n(record.data.begin(), record.length, ack.data.begin());
    }
    WalkClients([&](RVCClient& client) {
        // A client with any raw filter matching the source is told the refusal's owner before its
        // raw records arrive. The cast assumes the raw map holds only address-keyed kinds.
        if (writers && std::any_of(client.rawFilters.begin(), client.rawFilters.end(),
                                   [&record](const auto& entry) {
                                       return static_cast<const RVCAddressFilter&>(*entry.second)
                                           .Matches(record.source);
                                   })) {
            TellOwner(client, ack, writers);
        }
        for (const auto& [id, filter] : client.rawFilters) {
            // Raw filters write their own records, so their answer is ignored.
            filter->Deliver(frame);
        }
    });
}

void RVCManager::DistributeCooked(const rvc::CookedFrameRecord& record) {
    // Takes the intake lock for callers that are outside frame processing.
    WithIntake([&] { DistributeCookedLocked(record); });
}

void RVCManager::DistributeCookedLocked(const rvc::CookedFrameRecord& record,
                                        const std::optional<WriteOwners::Writers>& writers) {
    std::array<std::uint8_t, mailslot::kMaxCookedRecordSize> bytes;
    const std::size_t size = mailslot::EncodeCooked(record, bytes);
    // A record that cannot be encoded reaches no module, but script sinks and the device list
    // still receive it.
    if (size > 0) {
        FilterFrame frame;
        frame.code = mailslot::kCookedRecord;
        frame.dgn = record.dgn;
        frame.source = record.source;
        const std::span<const std::uint8_t> out(bytes.data(), size);
        WalkClients([&](RVCClient& client) {
            // One record per client, however many of its filters match.
            for (const auto& [id, filter] : client.cookedFilters) {
                if (filter->Deliver(frame)) {
                    // The refusal's owner goes out just before the record it concerns.
                    TellOwner(client, record, writers);
                    client.Write(out, options_.frameWriteWait);
                    break;
                }
            }
        });
    }
    for (CookedFrameSink* sink : scriptSinks_) {
        sink->OnFrame(record);
    }
    if (deviceList_ != nullptr) {
        deviceList_->OnFrame(record);
    }
}

// ---- statistics ----

void RVCManager::UpdateStatistics() {
    WithIntake([&] {
        auto step5 = [&](AddressStats& s) {
            s.framesLastStep = s.framesSinceStep;
            s.totalFrames += s.framesLastStep;
            // Subtracting the slot's old count before overwriting it keeps sumLast5 equal to the
            // five stored steps.
            s.sumLast5 -= s.history5[index5_];
            s.history5[index5_] = s.framesLastStep;
            s.sumLast5 += s.framesLastStep;
            s.framesSinceStep = 0;
            // Rate is the rounded mean of the last five steps: a sum of 12 gives (12 + 2) / 5 = 2,
            // and a sum of 13 gives 3.
            s.rate = (s.sumLast5 + 2) / 5;
        };
        for (AddressStats& s : stats_) {
            step5(s);
            s.sumLast10 -= s.history10[index10_];
            s.history10[index10_] = s.framesLastStep;
            s.sumLast10 += s.framesLastStep;
            // An address counts as active once it has at least two frames over the last ten steps.
            s.active = s.sumLast10 > 1 ? 1 : 0;
        }
        step5(totals_);
        // Both indexes advance only after the totals, so every address and the totals use the same
        // slot in each step.
        index5_ = static_cast<std::uint8_t>((index5_ + 1) % 5);
        index10_ = static_cast<std::uint8_t>((index10_ + 1) % 10);
    });
}

void RVCManager::ResetTables() {
    WithIntake([&] {
        stats_.fill(AddressStats{});
        totals_ = AddressStats{};
        if (deviceList_ != nullptr) {
            deviceList_->Clear();
        }
        overruns_ = 0;
        for (PendingFrame& frame : ring_) {
            frame.payload.clear();
        }
        // Held frames are dropped by resetting both ring indexes. The hold flag and the
        // recent-address ring are left as they are.
        ringRead_ = 0;
        ringWrite_ = 0;
        SetDmCountdown(2);
    });
}

void RVCManager::InjectHubRecords() {
    WithIntake([&] {
        if (deviceList_ != nullptr) {
            deviceList_->InjectHubRecords();
        }
    });
}

AddressStats RVCManager::Stats(std::uint8_t address) {
    AddressStats copy;
    // The copy is made under the lock, so the caller sees a single consistent step.
    WithIntake([&] { copy = stats_[address]; });
    return copy;
}

AddressStats RVCManager::Totals() {
    AddressStats copy;
    WithIntake([&] { copy = totals_; });
    return copy;
}

bool RVCManager::IsActive(std::uint8_t address) {
    bool active = false;
    WithIntake([&] { active = stats_[address].active != 0; });
    return active;
}

std::vector<std::uint8_t> RVCManager::TakeRecentAddresses() {
    std::vector<std::uint8_t> addresses;
    WithIntake([&] {
        // Reads until it has caught up with the writer, so each recorded address is returned once.
        while (recentRead_ != recentWrite_) {
            addresses.push_back(recent_[recentRead_]);
            recentRead_ = (recentRead_ + 1) % kRecentSize;
        }
    });
    return addresses;
}

}  // namespace qx::hub
