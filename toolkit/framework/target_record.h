// The address of one device and the destination-specific DGNs addressed to
// it. Plans, specifiers and setters hold pointers into these records (and
// into ByteConstants), never copies, so that they follow the record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qx::toolkit {

struct ToolGlobals;
class TextView;

class TargetRecord {
  public:
    explicit TargetRecord(std::uint8_t address);
    TargetRecord(const TargetRecord&) = delete;
    TargetRecord& operator=(const TargetRecord&) = delete;

    std::uint8_t address;
    std::uint32_t dgn_0ef;
    std::uint32_t dgn_17f;
    std::uint32_t dgn_17e;
    std::uint32_t dgn_17d;
    std::uint32_t dgn_17c;
    std::uint32_t dgn_17b;
    std::uint32_t dgn_0ea;

    // The member whose DGN has `dgn_bits` (j1939::FormatGroupOf of a DGN) as its upper
    // bits, or nullptr when no member has.
    std::uint32_t* MemberFor(std::uint32_t dgn_bits);
    const std::uint32_t* MemberFor(std::uint32_t dgn_bits) const;
    // True when `ref` points at one of this record's DGN members.
    bool Holds(const std::uint32_t* ref) const;

    // Asks the device to reboot (a command on its 0x17F00 DGN). Nothing
    // for the broadcast record; dropped unless the hub connection is up.
    void SendTargetRequest() const;
};

// The upper DGN bits of the seven record members, in member order.
inline constexpr std::array<std::uint32_t, 7> kRecordDgnBits = {0x0EF00, 0x17F00, 0x17E00, 0x17D00,
                                                                0x17C00, 0x17B00, 0x0EA00};

// Byte v holds v: a byte reference into this table is the fixed value v.
extern const std::array<std::uint8_t, 256> ByteConstants;

// DGNs addressed to the tool's own address 249.
extern const std::uint32_t kOwnDgn0EF;  // 0x0EFF9
extern const std::uint32_t kOwnDgn17E;  // 0x17EF9
extern const std::uint32_t kOwnDgn17B;  // 0x17BF9

// The address every frame the tool sends comes from.
inline constexpr std::uint8_t kOwnAddress = 249;
inline constexpr std::uint8_t kSendPriority = 6;

// ---- No target selected ----
// A program started without a device (target address 255) would send every
// frame "to the target" to every node. So, while no target is selected, the
// framework sends nothing addressed to a destination and writes no setting:
// - every hub message whose DGN is destination-specific (PDU1) and addressed
//   to 255 is refused at the hub connection, whoever built it (setting
//   writes, requests, reboot, scheduled polls, typed lines);
// - every setting write is refused before it becomes pending;
// - the hub is never asked for every node's frames.
// Each refusal writes one log line (a frame: once per DGN) and shows the
// status "No target device selected" in the view the program named.
//
// Opting out: a program whose definition says it addresses every node on
// purpose (Quexkit2's ALL_ADDRESSES) calls SetBroadcastAllowed(true), at any
// time; from then on its writes and requests go to every node, and a filter
// for every node held back at start-up is asked of the hub then. No other
// program may call it.
inline constexpr const char* kNoTargetStatus = "No target device selected";

// True while the rule holds: no target and no opt-out.
bool NoTargetRuleHolds(const ToolGlobals& globals);
void SetBroadcastAllowed(ToolGlobals& globals, bool allowed);
void SetBroadcastAllowed(bool allowed);  // the current globals

// Whether a frame on `dgn` may be sent; a refused one is reported.
bool TargetRuleAllows(ToolGlobals& globals, std::uint32_t dgn);
// True (and reported) when a setting write of `title` must be refused.
bool RefuseSettingWrite(ToolGlobals& globals, const std::string& title);
// True (and reported) when `action` (a clone, a write of many settings)
// must be refused as a whole.
bool RefuseWithoutTarget(ToolGlobals& globals, const std::string& action);
// Asks the hub for the frames of `source` (0xFF: every node); every node is
// held back while the rule holds.
void AskHubForSource(ToolGlobals& globals, std::uint8_t source);
// Where the status shows (a program's status or product edit); shows it
// now when the rule holds. On the window thread.
void ShowTargetStatusIn(ToolGlobals& globals, std::weak_ptr<TextView> view);

}  // namespace qx::toolkit
