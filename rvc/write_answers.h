// Which write of this program a module's acknowledgement answers. Every
// program sends from the hub's one address, and a module refuses a write
// with a negative acknowledgement that names only the DGN (and, where its
// framing gives them, the write's first data bytes): the hub and every
// program lay such an answer on their own writes through this one unit.
//
// A refusal answers the oldest write still unanswered on its DGN whose
// leading data bytes agree with it (a module answers writes in the order
// they reach it). Where writes of more than one setting could be meant, the
// refusal names them all ("one of") and settles none; it is settled on the
// one left once the others are taken. While such a refusal is open, the
// writes on its DGN go out one at a time (MayGo), so the next refusal names
// one write. A refusal lasts no longer than the writes it could answer: one
// of them dropped, or sent again with other data, ends it. A refusal of no
// write sent from here is another program's: it is no refusal of ours.
//
// Every program sends from the hub's one address, so a refusal of another
// program's write to the same module on the same DGN looks like one of
// ours; the hub, which saw every program's writes pass its gate, tells a
// program whose writes a refusal can answer. Told "another program's", it
// is no refusal of ours; told "ours or another's", it is named only once it
// is laid on a write of ours, which never happens by elimination alone:
// once our writes it could answer are taken, it was the other's. A program
// told nothing (an older hub) lays it on its own writes alone.
//
// Threads: none of its own; the caller keeps it under one lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "rvc/mailslot_protocol.h"

namespace qx::rvc {

// How long a write waits for its module's answer: a healthy module answers
// well within it, and a refusal later than it answers no write.
inline constexpr std::uint64_t kWriteAnswerMs = 3000;

// A J1939 acknowledgement (DGN 0xE800 + destination), as every module of
// the vehicle sends it.
struct Acknowledgement {
    std::uint8_t code = 0;  // 0: taken; anything else refuses the write
    // Data bytes 1-3: the answered write's first data bytes (its instance,
    // in RV-C's framing), 0xFF where the module does not say.
    std::array<std::uint8_t, 3> leading{0xFF, 0xFF, 0xFF};
    std::uint8_t writer = 0xFF;  // byte 4; 0xFF where older modules leave it reserved
    std::uint32_t dgn = 0;       // bytes 5-7, least significant first
};

// The acknowledgement a frame of `dgn` carries; none for another DGN or a
// frame shorter than 8 bytes.
std::optional<Acknowledgement> DecodeAcknowledgement(std::uint32_t dgn,
                                                     std::span<const std::uint8_t> data);

// Whether an acknowledgement of `acked` answers a write sent on `sent`: a
// destination-specific DGN is answered with or without its destination.
bool AnswersDgn(std::uint32_t sent, std::uint32_t acked);
// Whether `ack` can answer a write sent on `dgn` with `data`: its DGN, and
// the leading bytes it gives agree with the write's.
bool CanAnswer(const Acknowledgement& ack, std::uint32_t dgn, std::span<const std::uint8_t> data);

// The hub's word on whose writes a refusal can answer comes in the record
// just before the refusal's own, and speaks of that frame alone: `word` is
// spent by whatever frame comes next, and yields its owner only when that
// frame is the refusal it names (from `source`, of `dgn` with `data`).
std::optional<RefusalOwner> SpendWord(std::optional<RefusalWord>& word, std::uint8_t source,
                                      std::uint32_t dgn, std::span<const std::uint8_t> data);

class WriteAnswers {
  public:
    // What a write is to its program: a setting, a change, an item.
    using Id = std::uintptr_t;

    // A write is waited on for an answer this long after it went out.
    explicit WriteAnswers(std::uint64_t answer_ms) : answer_ms_(answer_ms) {}

    // What a refusal is about.
    struct Refused {
        // Empty: no write of this program (another's). One: that write,
        // settled. More: one of them, none settled (oldest first).
        std::vector<Id> writes;
        std::uint8_t code = 0;
        std::uint32_t dgn = 0;  // as the acknowledgement names it
        // Another program's write may be meant as well (the hub said so):
        // not named, and none settled, until one of ours is all it can be.
        bool another = false;
        bool settled() const { return writes.size() == 1 && !another; }
    };

    // `id` went out at `now_ms` on `dgn` with `data`.
    void Sent(Id id, std::uint32_t dgn, std::span<const std::uint8_t> data, std::uint64_t now_ms);
    // `id` waits no more: the module took it (`taken`: it reports the value
    // sent), or it was dropped. A refusal that named it among others is
    // settled on the one left once the others were taken.
    std::vector<Refused> Answered(Id id, bool taken);

    // A refusal (code not 0) heard at `now_ms`, with the hub's word on whose
    // writes it can answer (none: the hub said nothing).
    Refused Refusal(const Acknowledgement& ack, std::uint64_t now_ms,
                    std::optional<RefusalOwner> whose = std::nullopt);

    // Whether `id`'s write on `dgn` may go out at `now_ms`: not while a
    // refusal on that DGN is open and another write on it waits for its
    // answer (the next refusal would be "one of" again).
    bool MayGo(Id id, std::uint32_t dgn, std::uint64_t now_ms);

    // Forgets every write and every open refusal (the link was lost).
    void Clear();
    // Forgets the open refusals only (the work their writes belonged to
    // ended): a later answer settles none of them.
    void ForgetRefusals() { open_.clear(); }
    bool Waiting(Id id) const;

    // Open "one of" refusals kept at most; the oldest goes first.
    static constexpr std::size_t kMaxOpen = 16;

  private:
    struct Write {
        Id id;
        std::uint32_t dgn;
        std::vector<std::uint8_t> data;  // the first 8 bytes
        std::uint64_t at_ms;
    };
    // An open "one of" refusal, with the data each of its writes was sent
    // with when it was heard.
    struct Open {
        Refused refused;
        std::vector<std::vector<std::uint8_t>> data;
    };
    void Expire(std::uint64_t now_ms);

    std::uint64_t answer_ms_;
    std::deque<Write> sent_;  // oldest first
    std::deque<Open> open_;
};

}  // namespace qx::rvc
