// The terminal's wire rules: how a typed line becomes text frames on the
// terminal DGN, how received text bytes become shown text, and what a
// terminal on standard output may be sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/framework/target_record.h"
#include "toolkit/link/hub_client.h"

namespace qx::tellmar {

// Text travels on this DGN with the addressee in its low byte.
constexpr std::uint32_t kTerminalDgn = 0x17E00;
// The source address old nodes answer to, in place of the tool's own 249
// (kOwnAddress).
constexpr std::uint8_t kOldStyleAddress = 0xFD;
constexpr std::uint8_t kTextPriority = 7;
// Characters per frame, and the longest line a node takes.
constexpr std::size_t kTextFrameChars = 8;
constexpr std::size_t kMaxLineLength = 79;

// The frames that carry `line` and a carriage return from `own` to
// `target`, eight characters a frame, the last padded with zeros.
std::vector<qx::toolkit::HeldFrame> BuildTextFrames(std::string_view line, std::uint8_t own,
                                                    std::uint8_t target);

// What a typed character does to the line. A character the window shows
// goes on the line as its Windows-1252 byte (a tab as a blank, as in piped
// input); a control character (Escape, for one) is neither shown nor sent;
// a character Windows-1252 cannot hold is neither, and `refused` names it.
struct TypedCharacter {
    std::optional<char> byte;
    std::string refused;
};
TypedCharacter TypeCharacter(char32_t character);

// What the window adds to a line that is too long to send.
std::string LineTooLongNote(std::size_t length);

// The target address of a terminal started with no device selected: it
// would address every node, so it sends nothing.
constexpr std::uint8_t kNoTargetAddress = 0xFF;
// What the window adds to a line not sent for want of a target.
std::string NoTargetNote();

// What the window adds to a line that did not go, and why.
std::string NotSentNote(std::string_view why);

// What the window says once the hub this terminal registered with has gone
// (its title, its text and the log): qx::toolkit::kHubGoneNotice.
// Why a line did not go, for each state of the hub connection.
inline constexpr const char* kHubNotRunning = "Quexarion is not running";
inline constexpr const char* kHubNotYetConnected = "Not connected to Quexarion yet";
inline constexpr const char* kHubClosed = "Not connected to Quexarion";
inline constexpr const char* kHubRefusedLine = "Quexarion did not take the line";

// The shown text of a text frame's data: it ends at the first byte that is 0
// or 0x80 and above; a line feed shows as CR LF and a carriage return is
// dropped.
std::string DecodeTerminalText(std::span<const std::uint8_t> data);

// Node text bound for an operator's terminal: C0 controls other than TAB,
// BS, LF and CR are dropped, so that a node cannot drive the terminal with
// escape sequences.
std::string FilterForTerminal(std::string_view text);

}  // namespace qx::tellmar
