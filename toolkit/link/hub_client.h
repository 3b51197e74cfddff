// A program's client of the hub, below every module program: it registers
// and keeps the token, asks for the program's filters, follows what the hub
// tells of its way onto the bus (its state and link epoch), writes every
// frame the program asks for as a request stamped with the token and the
// epoch it was asked in, reads the gate's refusal of such a frame with the
// hub's reason, and unregisters with one bound on the hub's answer.
//
// Programs hand it frames (DGN, source, priority, data), never encoded
// requests: the request layouts live in rvc/mailslot_protocol alone.
//
// No threads, no clock of its own: the owner drives it from one thread (or
// under its own lock) with the time passed in, through a transport that
// writes and reads whole messages, which tests replace.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rvc/mailslot_protocol.h"
#include "toolkit/link/bounded_wait.h"

namespace qx::toolkit {

// The two slots as the client sees them: whole messages each way.
class HubTransport {
  public:
    virtual ~HubTransport() = default;
    // False when the message did not reach the hub.
    virtual bool Write(std::span<const std::uint8_t> message) = 0;
    // The next waiting message whole, or nullopt when none waits.
    virtual std::optional<std::vector<std::uint8_t>> Read() = 0;
};

// A frame a program asks the hub to send.
struct HubFrame {
    std::uint32_t dgn = 0;
    std::uint8_t priority = 6;
    std::span<const std::uint8_t> data{};
    // From this address; none: from the hub's own.
    std::optional<std::uint8_t> source{};
    // A housekeeping request (from the hub's address), which the hub still
    // sends under Transmit Housekeeping Messages Only.
    bool housekeeping = false;
};

// A frame that holds its own data: one built now and sent later.
struct HeldFrame {
    std::uint32_t dgn = 0;
    std::uint8_t priority = 6;
    std::vector<std::uint8_t> data;
    std::optional<std::uint8_t> source;
    bool housekeeping = false;

    HubFrame View() const {
        return {.dgn = dgn,
                .priority = priority,
                .data = data,
                .source = source,
                .housekeeping = housekeeping};
    }
    friend bool operator==(const HeldFrame&, const HeldFrame&) = default;
};

// A filter the program asks of the hub.
struct HubFilter {
    enum class Kind { kAddress, kDgn, kRawAddress };
    Kind kind = Kind::kAddress;
    std::uint8_t address = 0;
    std::uint32_t dgn = 0;
};

// Why the hub's gate did not send a frame, in the words every program uses
// for the hub's state (HubHoldsFrames).
std::string RefusalText(const rvc::SendRefusal& refusal);

class HubClient {
  public:
    // How long a closing program waits for the hub to confirm its
    // unregistration. The hub answers within one pass over its slot (a few
    // ms); the bound is for a hub that has ended or hangs, and is long
    // enough for one busy with a slow adapter write (its control writes wait
    // up to a second) yet short enough that a closing window is not held.
    static constexpr std::uint64_t kCloseWaitMs = 2000;

    // What a message from the hub was, once the client has taken its part.
    struct Record {
        enum class Kind {
            kRegistered,    // the registration's answer: token() is set
            kUnregistered,  // the hub confirmed the program's unregistration
            kHubState,      // the hub's state changed (hub_state(), epoch())
            kRefused,       // the gate did not send a frame: `refusal`
            kFrame,         // a frame record (cooked or raw): the owner's
            kOther,         // filter answers and what this side does not know
        };
        Kind kind = Kind::kOther;
        std::optional<rvc::SendRefusal> refusal;
        // A frame that refuses a write: the hub's word on whose write it
        // answers (nullopt: the hub said nothing, as an older hub does).
        std::optional<rvc::RefusalOwner> refusal_owner;
    };

    explicit HubClient(HubTransport& transport) : transport_(transport) {}
    HubClient(const HubClient&) = delete;
    HubClient& operator=(const HubClient&) = delete;

    // Asks the hub to register the program under `name`. False when the
    // request did not reach it.
    bool Register(std::string_view name);
    // The filters asked for as soon as the hub has answered the
    // registration (at once when it has already).
    void AskFilters(std::vector<HubFilter> filters);
    // One filter request now; false when not registered or not written.
    bool AskFilter(const HubFilter& filter);

    // Writes `frame` as a request stamped with the token and the epoch it
    // is asked in: the hub sends it only in that epoch, and answers a
    // refusal when it does not. Before the hub has answered the
    // registration there is no token to stamp: the request goes bare, and
    // the hub judges it as asked now. Before the hub has told its state (a
    // hub in its first state tells none; one in another tells it just after
    // the registration's answer) the stamp's epoch is 0, which the hub
    // reads as the epoch the program registered in: a stamped request is
    // how the hub knows whose write a module's refusal may answer. Nothing
    // once closing. False when it did not reach the hub.
    bool Send(const HubFrame& frame);
    // The same, stamped with `asked_in`: the epoch a frame held back for a
    // while (a paced set) was asked in, so the hub refuses it once that
    // link has ended.
    bool Send(const HubFrame& frame, std::uint32_t asked_in);

    // Takes one message from the hub and says what it was.
    Record Take(std::span<const std::uint8_t> message);
    // The next waiting message from the transport, whole.
    std::optional<std::vector<std::uint8_t>> Read() { return transport_.Read(); }

    // Shutdown: asks the hub to unregister the program (when registered)
    // and starts the close's wait at `now_ms`. Nothing is sent after it.
    void Unregister(std::uint64_t now_ms);
    // Whether the close is over at `now_ms`: the hub confirmed it, there
    // was no registration to end, or kCloseWaitMs passed (close_timed_out).
    bool Closed(std::uint64_t now_ms);
    bool closing() const { return closing_; }
    bool close_timed_out() const { return close_timed_out_; }

    // 0 until the hub answered the registration, and again once it
    // confirmed the unregistration.
    std::uint32_t token() const { return token_; }
    bool registered() const { return token_ != 0; }
    // What the hub last told of its way onto the bus (its state record, or
    // the state a refusal carried, whichever is the later epoch); nullopt
    // until it told anything, as a hub in its first state does.
    const std::optional<rvc::HubState>& hub_state() const { return state_; }
    std::uint32_t epoch() const { return state_ ? state_->epoch : 0; }

  private:
    // A state the hub told, unless an earlier epoch than the one known.
    bool Learn(const rvc::HubState& state);
    bool Write(std::span<const std::uint8_t> message) { return transport_.Write(message); }

    HubTransport& transport_;
    std::uint32_t token_ = 0;
    std::vector<HubFilter> filters_;
    std::optional<rvc::HubState> state_;
    bool closing_ = false;
    bool closed_ = false;
    bool close_timed_out_ = false;
    BoundedWait close_wait_{kCloseWaitMs};
    // The hub's word on the refusal in the frame record it comes before.
    std::optional<rvc::RefusalWord> refusal_word_;
};

}  // namespace qx::toolkit
