// Packet plans: one frame the tool sends or expects, as a reference to its
// DGN and, per data byte, a reference to the byte's fixed value or nothing.
// A plan holds references, never values, so that it follows the record it
// points into (the target's DGNs and address) and ByteConstants.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/framework/frame_record.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/link/hub_client.h"

namespace qx::toolkit {

using DgnRef = const std::uint32_t*;
using ByteRef = const std::uint8_t*;
using ParamRef = const std::int32_t*;

class PacketPlan {
  public:
    PacketPlan() = default;
    PacketPlan(DgnRef dgn, std::vector<ByteRef> bytes, std::vector<ParamRef> params = {});
    virtual ~PacketPlan() = default;

    // Moves a record DGN (0x0EF00, 0x17F00..0x17B00, 0x0EA00 in bits 8-16)
    // onto the same member of `record`; other DGNs stay.
    virtual void Retarget(const TargetRecord& record);
    // The larger of 8 and the number of byte references.
    virtual int PacketLength() const;
    virtual void AddBytePointer(ByteRef ref, bool replace_first);
    // The DGN value, 0 without a DGN.
    virtual std::uint32_t GetDGN() const;
    virtual std::string MatchText() const;
    // `quexkit2` writes "00000" where the other tools write "FF.00000" for a
    // plan without DGN.
    virtual std::string MaskText(bool quexkit2 = false) const;
    virtual std::string PlanText() const;

    // Fills a frame being built: its DGN and each referenced data byte.
    // Bytes 8 and up get 0xFF first; bytes 0-7 without a reference keep what
    // the caller wrote. The frame's data must hold PacketLength() bytes.
    void CopyToFrame(HeldFrame& frame) const;
    // True when the plan accepts a frame of `dgn` whose data the record holds.
    bool Matches(std::uint32_t dgn, const FrameRecord& record) const;

    DgnRef dgn_ref() const { return dgn_; }
    const std::vector<ByteRef>& bytes() const { return bytes_; }
    const std::vector<ParamRef>& params() const { return params_; }

  private:
    DgnRef dgn_ = nullptr;
    std::vector<ByteRef> bytes_;
    std::vector<ParamRef> params_;
};

// A reference for `dgn` against `record`: the own-address constant for
// 0x0EFF9, the record's member for the seven record DGNs (the DGN's low byte
// is replaced by the record's address), else a cell of its own holding the
// DGN, which lives until the process ends.
DgnRef ResolveDgnRef(const TargetRecord& record, std::uint32_t dgn);

// "0EF##" and its kin for the target record's members, "0EF$$", "17E$$",
// "17B$$" for the own-address DGNs, "00000" for none, else "%05X".
std::string DgnRefText(DgnRef ref);
// "##" for the target's address byte, "00" for none, else "%02X".
std::string ByteRefText(ByteRef ref);

// Whether a frame the tool sends on `sent`'s plan asks `target` for frames
// of `wanted`: a request (EA00) to it or to every node for that DGN, or a
// frame to it on the DGN its answers come on to any node (a proprietary
// exchange). A command to every node asks nothing.
bool AsksFor(const PacketPlan& sent, std::uint8_t target, std::uint32_t wanted);

// A reference to the fixed byte value v.
inline ByteRef Fixed(std::uint8_t v) {
    return &ByteConstants[v];
}

}  // namespace qx::toolkit
