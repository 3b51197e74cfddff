// Script variables. A Monitor follows one field of one DGN in the received
// frames, as its DEFINE or MONITOR line describes it (the datum notation);
// counters, constants, buttons and formulas are the other kinds. The
// variables live in the hub's one DatumList, whose lock guards every field:
// frames reach OnFrame on adapter threads, the script window reads and
// changes the variables on its own.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hub/bus/hub_interfaces.h"
#include "hub/script/make_judge.h"
#include "hub/script/script_text.h"
#include "rvc/field.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/link/quiet_watch.h"

namespace qx::hub {

class RVCDatum;

// Variables by name, for formulas that read other variables.
class DatumLookup {
  public:
    virtual ~DatumLookup() = default;
    // The first variable of that exact name (callers upper-case it), or null.
    // An empty name finds nothing.
    virtual RVCDatum* FindDatum(std::string_view name) const = 0;
};

class RVCDatum {
  public:
    static constexpr std::int32_t kNoDgn = -1;

    virtual ~RVCDatum() = default;

    std::string title;
    std::string name;
    std::string buttonCommand;
    std::string format;
    script::FormatKind formatKind = script::FormatKind::Printf;
    std::int32_t dgn = kNoDgn;
    std::uint8_t instance = 0xFF;
    std::uint8_t secondaryInstance = 0xFF;
    std::uint8_t typeCode = 255;  // field width in bits; 0 no field; 255 a text
    std::uint8_t byteIndex = 0;
    std::uint8_t bitIndex = 0;
    double multiplier = 1.0;
    double offset = 0.0;
    std::uint32_t rawValue = 0;
    std::array<std::uint8_t, 8> packet{};
    std::int32_t updateCount = 0;
    bool changed = false;
    bool visible = false;
    // The line that made it (keyword and text), when a script line did: a
    // later line that says the same keeps this variable as it is.
    std::string definition;

    // Ageing of a variable that follows a field of received frames. The
    // script engine keeps it on its own clock (the frame path only notes
    // the sender and that the value was heard). A value stays current for
    // as long as its node is heard and has not been asked in vain, however
    // rarely it sends the value itself: it goes stale only on evidence
    // (its node silent or not answering, or started again), and a test
    // waits while a REQUEST for it is unanswered.
    struct Ageing {
        // How long a REQUEST waits for its answer; then the node is taken
        // as not answering (ScriptEngine::kRequestWaitMs).
        static constexpr std::uint64_t kRequestWaitMs = MakeJudge::kEffectMs;

        bool follows = false;        // a monitor with a field: it ages
        std::uint8_t source = 0xFF;  // the node that sent the value last (FF: none yet)
        // The node's report, current or not: never heard (or since reset
        // or zeroed by the script, whose value it then is), or not current
        // since its node fell silent, did not answer, or started again.
        toolkit::ValueState value;
        // A REQUEST of its DGN, while its answer is awaited.
        toolkit::BoundedWait answer{kRequestWaitMs};
        bool sourceListed = false;  // its node was seen in the device list
        // How often a start of its node made it not current.
        std::uint32_t restarts = 0;
        // A frame of its DGN and instances that gave it no value since the
        // last REQUEST: the node answered, with a frame too short for the
        // field or with "no data" in it.
        struct Unread {
            bool heard = false;
            std::uint8_t source = 0;
            std::uint16_t length = 0;
            bool noData = false;  // the field was there, marked "no data"
        };
        Unread unread;

        // Evidence says its node's report is gone: it reads N/D.
        bool stale() const {
            return value.why() == toolkit::NotCurrent::kSilence ||
                   value.why() == toolkit::NotCurrent::kRestart;
        }
        // What it holds is its node's report, current or gone stale (not
        // the script's own value).
        bool reported() const { return value.why() != toolkit::NotCurrent::kNeverHeard; }
        bool awaiting() const { return answer.running(); }
    };
    Ageing ageing;

    // A value its node reported and that nothing since has made doubtful:
    // not stale, not asked for anew, not reset or zeroed by the script.
    bool Current() const { return ageing.follows && ageing.value.current() && !ageing.awaiting(); }

    virtual std::string FormatValue() const;
    virtual std::string FormatLine() const;
    virtual void Increment() {}
    virtual void Zero() {}
    virtual void Reset() {}
    // The number a graph plots.
    virtual float GetNumber() const;
    virtual void Update(const DatumLookup&) {}
    virtual void UpdateMin(const DatumLookup&) {}
    virtual void UpdateMax(const DatumLookup&) {}
    virtual void UpdateMean(const DatumLookup&) {}
    virtual void UpdateSum(const DatumLookup&) {}

    // Takes the field from a matching record. No allocation: it runs under
    // the variables' lock on the frame path.
    void OnFrame(const rvc::CookedFrameRecord& record);

    // A format text as a definition or FORMAT gives it: "#..." an
    // enumeration table, "%..." a number format (every "F" made "f"), "S",
    // "SDEC", "M", "MDEC" the time kinds; other texts change nothing. A
    // number format that is not exactly one safe double conversion is
    // refused: false with `problem` set, and the variable keeps its format.
    bool SetFormatText(std::string_view text, std::string* problem);

    // The field of received frames it follows: `typeCode` bits from bit
    // `bitIndex` of data byte `byteIndex` (2 to 32 bits; the other type
    // codes are no field), with RV-C's codes ("no data", and "error" from
    // the three reserved values up), scaled by `multiplier` and `offset`.
    // Placed() is that alone, with no text and nothing allocated (the frame
    // path); ValueField() adds how the value shows: its number format, or
    // its enumeration table as the field's list.
    rvc::Field Placed() const;
    rvc::Field ValueField() const;

  private:
    // A value taken from a frame of `source`.
    void Received(std::uint8_t source);
};

class RVCDatumMonitor final : public RVCDatum {
  public:
    // From the text after DEFINE or MONITOR. Problems with the definition
    // (a bad field, a refused format) are added to `problems` for the caller
    // to log once it has let go of the variables' lock.
    RVCDatumMonitor(std::string_view text, bool visible, std::vector<std::string>* problems);

    std::string FormatLine() const override;
    void Zero() override;
    void Reset() override;

  private:
    void ScriptsOwn();
};

class RVCDatumInteger final : public RVCDatum {
  public:
    explicit RVCDatumInteger(std::string_view text);

    std::string FormatLine() const override;
    void Increment() override;
    void Zero() override;
    void Reset() override;
};

class RVCDatumConstant final : public RVCDatum {
  public:
    explicit RVCDatumConstant(std::string_view text);

    std::string FormatLine() const override;
};

class RVCDatumButton final : public RVCDatum {
  public:
    explicit RVCDatumButton(std::string_view text);

    std::string FormatLine() const override;
};

class RVCDatumFormula final : public RVCDatum {
  public:
    static constexpr std::size_t kStackDepth = 40;

    explicit RVCDatumFormula(std::string_view text);

    double accumulator = 0.0;
    std::uint32_t sampleCount = 0;
    std::string expression;
    // Why the last update gave no number (the formula then reads N/D);
    // empty when it gave one.
    std::string problem;

    std::string FormatValue() const override;
    std::string FormatLine() const override;
    // The accumulator (0 before the first sample).
    float GetNumber() const override;
    void Zero() override;
    void Reset() override;
    void Update(const DatumLookup& vars) override;
    void UpdateMin(const DatumLookup& vars) override;
    void UpdateMax(const DatumLookup& vars) override;
    void UpdateMean(const DatumLookup& vars) override;
    void UpdateSum(const DatumLookup& vars) override;

    struct Result {
        std::optional<double> value;
        std::string problem;  // why there is no value
    };
    // The expression's result now (reverse Polish, over at most 40 numbers;
    // further operands are ignored). A variable that reads no number ("N/D",
    // "Err"), a word that is neither a variable nor a number, and a division
    // by zero give no result: never a 0 that looks like a reading.
    Result Evaluate(const DatumLookup& vars) const;
    // The log line of the last update's problem, once per spell of updates
    // without a number; empty otherwise.
    std::string TakeProblemLine();

  private:
    // The update's result, or nullopt after noting why there is none.
    std::optional<double> Sample(const DatumLookup& vars);
    bool problemSaid_ = false;
};

// A negative acknowledgement seen on the bus: `node` refused `dgn` (as it
// was sent, destination included) from `writer` with `code`; `leading`: the
// refused frame's first data bytes as the node gives them (FF: not given).
struct Refusal {
    std::uint8_t node = 0;
    std::uint8_t writer = 0;
    std::uint32_t dgn = 0;
    std::uint8_t code = 0;
    std::array<std::uint8_t, 3> leading{0xFF, 0xFF, 0xFF};
    bool operator==(const Refusal&) const = default;
};

// The hub's one list of script variables, in creation order. It is the
// bus service's script sink: OnFrame runs on adapter and relay threads
// under the intake lock, so the lock order is intake, then variables. Never
// call the bus or a log while holding an Access. It also keeps the negative
// acknowledgements it sees, for the script to tell which of its frames a
// module refused.
class DatumList final : public CookedFrameSink, public TransmitWatch {
  public:
    using Items = std::vector<std::shared_ptr<RVCDatum>>;
    // Refusals kept until taken; later ones are dropped (a script's log
    // names each DGN and code once anyway).
    static constexpr std::size_t kRefusalCapacity = 64;

    // The list held locked for as long as the Access lives.
    class Access final : public DatumLookup {
      public:
        explicit Access(DatumList& list) : lock_(list.mutex_), list_(list) {}

        RVCDatum* FindDatum(std::string_view name) const override;
        std::shared_ptr<RVCDatum> FindShared(std::string_view name) const;
        void Add(std::shared_ptr<RVCDatum> datum);
        enum class Defined { Added, Kept, Replaced };
        // A variable from a script line. A variable of the same name (for
        // nameless buttons: of the same line) stays where it is in the list,
        // so its row stays: kept as it is when its definition is the same,
        // else replaced by `datum`. A script that passes a definition again
        // and again (a GOTO loop) never grows the list.
        Defined Define(std::shared_ptr<RVCDatum> datum);
        // Deletes every variable (those still shared, as a graph's weak
        // references, go with their last owner).
        void Clear();
        const Items& items() const { return list_.items_; }
        // The refusals seen since the last call, oldest first.
        std::vector<Refusal> TakeRefusals();
        // Frames seen from each source address (of any DGN), counted up
        // with wrap-around: a change says that the node was heard.
        const std::array<std::uint32_t, 256>& heard() const { return list_.heard_; }
        // What each node announced of itself since the last call (the
        // Announced bits): a node announces itself when it starts up.
        std::array<std::uint8_t, 256> TakeAnnouncements();
        // Requests for address claims seen, sent by the hub or by a node,
        // by the address they ask (FF: all nodes), counted up with
        // wrap-around: a claim that follows one answers it.
        const std::array<std::uint32_t, 256>& claimsAsked() const { return list_.claimsAsked_; }
        // The instances (first data byte) seen on a DGN some variable
        // follows, since it was first followed; null for another DGN.
        const std::bitset<256>* InstancesHeard(std::int32_t dgn) const;

      private:
        // Frames of the variable's DGN reach the variable at `index`.
        void Follow(const RVCDatum& datum, std::uint32_t index);
        void Unfollow(const RVCDatum& datum, std::uint32_t index);

        std::unique_lock<std::mutex> lock_;
        DatumList& list_;
    };

    // What a node sends of itself: its address claim, its product
    // identification and its DM-RV.
    enum Announced : std::uint8_t {
        kAnnouncedClaim = 1,
        kAnnouncedProductId = 2,
        kAnnouncedDmRv = 4,
    };

    Access Lock() { return Access(*this); }
    void OnFrame(const rvc::CookedFrameRecord& record) override;
    // The hub's own requests for address claims, whoever sent them.
    void OnTransmit(const rvc::TransmitRequest& request) override;

  private:
    std::mutex mutex_;
    Items items_;
    std::array<Refusal, kRefusalCapacity> refusals_{};
    std::size_t refusalCount_ = 0;
    std::array<std::uint32_t, 256> heard_{};
    std::array<std::uint8_t, 256> announced_{};
    std::array<std::uint32_t, 256> claimsAsked_{};
    // The instances seen on each followed DGN (made when the DGN is first
    // followed, so that the frame path does not allocate).
    std::unordered_map<std::int32_t, std::bitset<256>> instancesHeard_;
    // Where each variable is in `items_`, by name (nameless buttons by
    // their line): a dictionary of tens of thousands of definitions loads
    // without a search of the whole list per line.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using Index = std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>;
    Index byName_;
    Index nameless_;
    // The variables of each DGN, as indexes into `items_` in list order, so
    // that a frame reaches only the variables of its DGN.
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> byDgn_;
    // One bit per DGN (its low 18 bits) that some variable follows: most
    // frames are turned away with one look.
    static constexpr std::uint32_t kDgnMask = j1939::kMaxIdDgn;
    std::vector<std::uint64_t> dgnBits_ = std::vector<std::uint64_t>((kDgnMask + 1) / 64);
};

}  // namespace qx::hub
