#include "caldrin/dictionary/dictionary.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::toolkit;

namespace qx::caldrin {

namespace {

constexpr auto kLockWait = std::chrono::milliseconds(1);

// printf's "%0<digits>X" without printf: a sniffer line's key is made for
// most frames the reader takes.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    while (digits < 8 && (value >> (4 * digits)) != 0) {
        ++digits;
    }
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out.push_back(kDigits[(value >> shift) & 0xF]);
    }
}

}  // namespace

Dictionary::Dictionary() : QXParser(nullptr), device_(Globals().broadcast_record) {}

Dictionary::~Dictionary() {
    if (attached_ != nullptr) {
        attached_->RemoveParser(this);
    }
}

void Dictionary::Attach() {
    Attach(Globals().hub);
}

void Dictionary::Attach(HubConnection* hub) {
    if (attached_ != nullptr || hub == nullptr) {
        return;
    }
    attached_ = hub;
    hub->AddParser(this);
}

void Dictionary::AddEntry(DictEntry* entry) {
    entry->Register(*this);
    if (writable_ && entry->command_dgn() != 0) {
        entry->AddCommandTwin(*this);
    }
}

void Dictionary::AddEntryWithIdentifier(DictEntry* entry, std::int32_t number, std::string text) {
    entry->SetIdentifier(number, std::move(text));
    AddEntry(entry);
}

void Dictionary::RegisterEntry(DictEntry* entry) {
    names_[entry->name()] = entry;
    dgns_[entry->status_dgn()].push_back(entry);
    frame_index_stale_ = true;
}

DictEntry* Dictionary::Find(const std::string& name) const {
    const auto found = names_.find(name);
    return found != names_.end() ? found->second : nullptr;
}

std::unique_ptr<Datum> Dictionary::NotFound(const std::string& name) {
    return std::make_unique<Datum>("NF:" + name);
}

std::unique_ptr<Datum> Dictionary::Lookup(const std::string& name, InstancePattern pattern) {
    DictEntry* entry = Find(name);
    return entry != nullptr ? entry->MakeDatum(std::move(pattern)) : NotFound(name);
}

std::unique_ptr<Datum> Dictionary::LookupForParents(const std::string& name,
                                                    const std::vector<Datum*>& parents) {
    DictEntry* entry = Find(name);
    return entry != nullptr ? entry->MakeDatumFromParents(parents) : NotFound(name);
}

void Dictionary::SetDevice(const TargetRecord* device) {
    device_ = device;
    for (const auto& [name, entry] : names_) {
        entry->SetDevice(device);
    }
}

void Dictionary::MergeFrom(Dictionary& other) {
    std::lock_guard model(Globals().model_mutex);
    for (const auto& [name, entry] : other.names_) {
        entry->SetDevice(device_);
        names_[name] = entry;
    }
    for (const auto& [dgn, entries] : other.dgns_) {
        std::vector<DictEntry*>& list = dgns_[dgn];
        list.insert(list.end(), entries.begin(), entries.end());
    }
    frame_index_stale_ = true;
}

const std::vector<DictEntry*>* Dictionary::EntriesFor(std::int32_t dgn) {
    if (frame_index_stale_) {
        frame_index_stale_ = false;
        frame_index_.clear();
        for (const auto& [key, entries] : dgns_) {
            if (key != 0) {
                frame_index_.emplace(key, &entries);
            }
        }
    }
    auto found = frame_index_.find(dgn);
    if (found == frame_index_.end() && j1939::FormatGroupOf(dgn) != 0) {
        found = frame_index_.find(j1939::FormatGroupOf(dgn));
    }
    return found != frame_index_.end() ? found->second : nullptr;
}

void Dictionary::OnFrame(const FrameRecord& record) {
    if (!describe_frames_.load() || record.code() != mailslot::kCookedRecord) {
        return;
    }
    const std::uint8_t address = device_ != nullptr ? device_->address : 0xFF;
    if (address != 0xFF && record.source() != address) {
        return;
    }
    std::unique_lock lock(descriptions_mutex_, std::defer_lock);
    if (!lock.try_lock_for(kLockWait)) {
        return;
    }
    DescriptionList& list = descriptions_[active_];
    if (list.size() > kMaxDescriptions) {
        list.clear();
    }
    // A DGN of 0 names no message here: entries listed under it (a status
    // DGN left 0) describe nothing, and a frame of DGN 0x000xx finds none.
    const std::vector<DictEntry*>* found = EntriesFor(static_cast<std::int32_t>(record.dgn()));
    if (found == nullptr) {
        return;
    }
    // The data as received; bytes past the length read as 0xFF.
    static thread_local std::array<std::uint8_t, mailslot::kMaxDataLength> data;
    const std::size_t length = std::min<std::size_t>(record.length(), data.size());
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = record.Data(i);
    }
    const dict::FrameData frame(record.dgn(), std::span<const std::uint8_t>(data.data(), length));
    // The lists change only under the model lock, which the worker holds
    // while it hands a frame to the parsers.
    const std::vector<DictEntry*>& entries = *found;
    // Lines are keyed by DGN, source and instance: a title may show a group
    // rather than the instance, and two instances must not share a line.
    // Made only for a frame that describes something.
    std::string message_key;
    for (DictEntry* entry : entries) {
        const std::size_t before = list.size();
        entry->DescribeFrame(list, frame);
        if (list.size() == before) {
            continue;
        }
        if (message_key.empty()) {
            AppendHex(message_key, record.dgn(), 5);
            message_key.push_back(':');
            AppendHex(message_key, record.source(), 2);
        }
        const int instance = entry->InstanceByte();
        std::string key = message_key;
        if (instance >= 0) {
            key.push_back(':');
            AppendHex(key, frame.Data(static_cast<std::size_t>(instance)), 2);
        }
        for (std::size_t i = before; i < list.size(); ++i) {
            list[i].key = key;
        }
    }
}

bool Dictionary::TakeDescriptions(DescriptionList& out) {
    int taken = 0;
    {
        std::unique_lock lock(descriptions_mutex_, std::defer_lock);
        if (!lock.try_lock_for(kLockWait)) {
            return false;
        }
        taken = active_;
        active_ = 1 - active_;
    }
    // The reader appends only to the active list, so the other one is ours.
    out = std::move(descriptions_[taken]);
    descriptions_[taken].clear();
    return true;
}

}  // namespace qx::caldrin
