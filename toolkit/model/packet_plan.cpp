/*
 * Implements packet plans, whose DGN and bytes are pointers read at each use, so a retarget or a
 * changed record takes effect without rebuilding the plan. The text forms name those pointers by
 * identity, Matches compares incoming frames, and AsksFor judges whether a sent plan requests a
 * wanted DGN. ResolveDgnRef hands out the DGN pointers that plans store.
 */
#include "toolkit/model/packet_plan.h"

#include <deque>
#include <map>
#include <mutex>

#include "platform/text.h"
#include "rvc/j1939.h"
#include "toolkit/framework/tool_globals.h"

namespace qx::toolkit {

using qx::platform::StrPrintf;

PacketPlan::PacketPlan(DgnRef dgn, std::vector<ByteRef> bytes, std::vector<ParamRef> params)
    : dgn_(dgn), bytes_(std::move(bytes)), params_(std::move(params)) {}

void PacketPlan::Retarget(const TargetRecord& record) {
    // A plan without a DGN matches any DGN and has nothing to retarget.
    if (dgn_ == nullptr) {
        return;
    }
    // The pointer moves only when the record gives a member for this DGN's format group, and from
    // then on it reads that member.
    if (const std::uint32_t* member = record.MemberFor(j1939::FormatGroupOf(*dgn_))) {
        dgn_ = member;
    }
}

int PacketPlan::PacketLength() const {
    // E.g. 3 byte references give 8; 12 give 12.
    return std::max<int>(8, static_cast<int>(bytes_.size()));
}

void PacketPlan::AddBytePointer(ByteRef ref, bool replace_first) {
    // On an empty plan the reference is appended even when replace_first is set.
    if (replace_first && !bytes_.empty()) {
        bytes_[0] = ref;
    } else {
        bytes_.push_back(ref);
    }
}

std::uint32_t PacketPlan::GetDGN() const {
    return dgn_ != nullptr ? *dgn_ : 0;
}

std::string PacketPlan::MatchText() const {
    std::string text = dgn_ != nullptr ? DgnRefText(dgn_) : std::string("00.00000");
    for (ByteRef b : bytes_) {
        text += ":" + ByteRefText(b);
    }
    // An unreferenced byte and the padding both print 00, which the mask marks 00 as free.
    for (std::size_t i = bytes_.size(); i < 8; ++i) {
        text += ":00";
    }
    return text;
}

std::string PacketPlan::MaskText(bool quexkit2) const {
    std::string text = dgn_ != nullptr ? "FFFFF" : (quexkit2 ? "00000" : "FF.00000");
    for (ByteRef b : bytes_) {
        text += b != nullptr ? ":FF" : ":00";
    }
    for (std::size_t i = bytes_.size(); i < 8; ++i) {
        text += ":00";
    }
    return text;
}

std::string PacketPlan::PlanText() const {
    std::string text = DgnRefText(dgn_);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // A parameter wins over a byte reference at the same position and prints as $ and its
        // value; a byte with neither prints FF.
        if (i < params_.size() && params_[i] != nullptr) {
            text += StrPrintf(":$%d", *params_[i]);
        } else if (bytes_[i] != nullptr) {
            text += ":" + ByteRefText(bytes_[i]);
        } else {
            text += ":FF";
        }
    }
    for (std::size_t i = bytes_.size(); i < 8; ++i) {
        text += ":FF";
    }
    return text;
}

void PacketPlan::CopyToFrame(HeldFrame& frame) const {
    if (dgn_ != nullptr) {
        frame.dgn = *dgn_;
    }
    // References past the frame's data size are dropped.
    for (std::size_t i = 0; i < bytes_.size() && i < frame.data.size(); ++i) {
        if (i >= 8) {
            frame.data[i] = 0xFF;
        }
        if (bytes_[i] != nullptr) {
            frame.data[i] = *bytes_[i];
        }
    }
}

bool PacketPlan::Matches(std::uint32_t dgn, const FrameRecord& record) const {
    // Bytes without a reference are free; each fixed byte must equal the record's data byte at its
    // position.
    if (dgn_ != nullptr && *dgn_ != dgn) {
        return false;
    }
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (bytes_[i] != nullptr && *bytes_[i] != record.Data(i)) {
            return false;
        }
    }
    return true;
}

DgnRef ResolveDgnRef(const TargetRecord& record, std::uint32_t dgn) {
    // The constant itself is returned, so DgnRefText can name it by its address.
    if (dgn == kOwnDgn0EF) {
        return &kOwnDgn0EF;
    }
    if (const std::uint32_t* member = record.MemberFor(j1939::FormatGroupOf(dgn))) {
        return member;
    }
    // Cells of their own are shared per value and never freed: plans made
    // from dictionary rows keep them for the whole run.
    static std::mutex mutex;
    // A deque keeps earlier cells at their addresses as it grows, and the map hands back the same
    // cell for the same value.
    static std::deque<std::uint32_t> cells;
    static std::map<std::uint32_t, const std::uint32_t*> by_value;
    std::lock_guard lock(mutex);
    auto [it, added] = by_value.try_emplace(dgn, nullptr);
    if (added) {
        cells.push_back(dgn);
        it->second = &cells.back();
    }
    return it->second;
}

std::string DgnRefText(DgnRef ref) {
    if (ref == nullptr) {
        return "00000";
    }
    // Names go by address: a cell that only holds the same number as a record member prints as
    // hex.
    if (const TargetRecord* target = Globals().target_record) {
        static constexpr const char* kNames[] = {"0EF##", "17F##", "17E##", "17D##",
                                                 "17C##", "17B##", "0EA##"};
        const std::uint32_t* members[] = {&target->dgn_0ef, &target->dgn_17f, &target->dgn_17e,
                                          &target->dgn_17d, &target->dgn_17c, &target->dgn_17b,
                                          &target->dgn_0ea};
        for (int i = 0; i < 7; ++i) {
            if (ref == members[i]) {
                return kNames[i];
            }
        }
    }
    if (ref == &kOwnDgn0EF) {
        return "0EF$$";
    }
    if (ref == &kOwnDgn17E) {
        return "17E$$";
    }
    if (ref == &kOwnDgn17B) {
        return "17B$$";
    }
    return StrPrintf("%05X", *ref);
}

std::string ByteRefText(ByteRef ref) {
    if (ref == nullptr) {
        return "00";
    }
    if (const TargetRecord* target = Globals().target_record;
        target != nullptr && ref == &target->address) {
        return "##";
    }
    return StrPrintf("%02X", *ref);
}

bool AsksFor(const PacketPlan& sent, std::uint8_t target, std::uint32_t wanted) {
    using namespace qx::j1939;
    const std::uint32_t dgn = sent.GetDGN();
    const std::uint8_t to = DestinationOf(dgn);
    // Only a destination-specific DGN addressed to the target or to every node can ask, and wanted
    // 0 never does.
    if (wanted == 0 || !IsDestinationSpecific(dgn) || (to != target && to != kGlobalAddress)) {
        return false;
    }
    if (DgnGroupOf(dgn) == kDgnRequest) {
        // The requested DGN is read from bytes 0-2, low byte first, with a missing or free byte
        // counting as 0xFF: bytes 34, 12, 01 give 0x11234.
        std::uint32_t requested = 0;
        for (std::size_t i = 0; i < 3 && i < sent.bytes().size(); ++i) {
            const ByteRef b = sent.bytes()[i];
            requested |= static_cast<std::uint32_t>(b != nullptr ? *b : 0xFF) << (8 * i);
        }
        return DgnGroupOf(requested) == DgnGroupOf(wanted);
    }
    return IsDestinationSpecific(wanted) && DgnGroupOf(dgn) == DgnGroupOf(wanted);
}

}  // namespace qx::toolkit
