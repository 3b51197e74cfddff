// Which program's writes a module's refusal can answer. Every program sends
// from the hub's one address and a module's refusal names only the DGN (and
// at best the write's first data bytes), so no program can tell its own
// refused write from another's on the same DGN to the same module. Every
// write passes the hub's gate: the hub remembers, per module and DGN, who
// sent what within the answer bound, and tells each program that hears the
// refusal whether it can answer a write of its own.
//
// A write is known by its sender's token only when it came stamped
// (kSendInEpoch); any other write (an unstamped request, the hub's own) is
// nobody's, and so another program's to every program that stamps.
//
// Bounded: at most kPerModuleDgn writes per module and DGN, and
// kMaxModuleDgns of those. A write forgotten before its bound makes the
// hub unsure: it says nothing of a refusal that write could answer until
// the write would have been forgotten anyway.
//
// Any thread: one small lock, held for no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rvc/mailslot_protocol.h"
#include "rvc/write_answers.h"

namespace qx::hub {

class WriteOwners {
  public:
    // The token of a write the hub cannot lay on a program.
    static constexpr std::uint32_t kNobody = 0;
    static constexpr std::uint64_t kAnswerMs = rvc::kWriteAnswerMs;
    // A clone writes a stage's settings on one DGN, dozens within the
    // answer bound, while another program may resend its own there: fewer
    // would leave the hub unsure, and so silent, through every clone.
    static constexpr std::size_t kPerModuleDgn = 256;
    static constexpr std::size_t kMaxModuleDgns = 256;

    // `token`'s write on `dgn` with `data` passed the gate at `now_ms`.
    void Sent(std::uint32_t token, std::uint32_t dgn, std::span<const std::uint8_t> data,
              std::uint64_t now_ms);

    // The senders of the writes a refusal can answer.
    class Writers {
      public:
        explicit Writers(std::vector<std::uint32_t> tokens) : tokens_(std::move(tokens)) {}
        rvc::RefusalOwner For(std::uint32_t token) const;

      private:
        std::vector<std::uint32_t> tokens_;
    };
    // Whose writes the refusal `ack` from `module`, heard at `now_ms`, can
    // answer; nullopt when the hub forgot some of them early.
    std::optional<Writers> Refusal(std::uint8_t module, const rvc::Acknowledgement& ack,
                                   std::uint64_t now_ms);

  private:
    struct Write {
        std::uint32_t token;
        std::uint32_t dgn;
        std::array<std::uint8_t, 3> leading;  // 0xFF past the data
        std::uint64_t at_ms;
    };
    struct Writes {
        std::vector<Write> writes;  // oldest first
        std::uint64_t unsure_until_ms = 0;
    };
    // (destination, DGN without its destination); 0xFF for a broadcast DGN.
    using Key = std::pair<std::uint8_t, std::uint32_t>;
    void ExpireLocked(std::uint64_t now_ms);

    std::mutex mutex_;
    std::map<Key, Writes> writes_;
    std::uint64_t unsure_until_ms_ = 0;  // a whole module and DGN forgotten early
};

}  // namespace qx::hub
