// The evaluated texts of the hub's script language: tests (IF, MAKE, WAIT
// and events), tags in printed texts, frame texts sent through the hub,
// simulated receptions and dictionary files. The script engine owns the run
// state and calls these; the hub is reached through ScriptHost.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hub/bus/rvc_node.h"
#include "hub/script/rvc_datum.h"
#include "platform/clock.h"
#include "platform/text_lines.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

// What a running script has of its own that the language reads.
struct ScriptRunState {
    std::uint8_t target = 0xFF;
    std::string params;
    std::uint32_t waitCount = 0;
    std::uint64_t timerStartMs = 0;
    std::uint8_t priority = 6;
    std::uint8_t source = 0xFF;  // 0xFF: the hub's own address
    // "XX" without a target has been warned about in this run.
    bool warnedBroadcast = false;
};

// The script window's log: each call is one finished line.
class ScriptLog {
  public:
    virtual ~ScriptLog() = default;
    virtual void AppendLine(std::string_view line) = 0;
};

// The hub as a script reaches it. Called without the variables' lock.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    // Mailslot request layouts (send request 0x00 and 0x01).
    virtual void SendFromHub(std::span<const std::uint8_t> message) = 0;
    virtual void SendFromAddress(std::span<const std::uint8_t> message) = 0;
    // To the modules' filters, the script variables and the device list.
    virtual void DistributeCooked(const rvc::CookedFrameRecord& record) = 0;
    // The first node of the device list at that address.
    virtual std::optional<RVCNode> FindNode(std::uint8_t address) = 0;
    virtual std::string ModuleFolder() = 0;
};

class ScriptLanguage {
  public:
    static constexpr const char* kVersionText = "2.01.02";
    static constexpr int kMaxTagReplacements = 100;
    // Script and dictionary files: far above any real line or file, and
    // small enough to read on the window thread without it stalling.
    static constexpr std::size_t kMaxLineLength = 16384;
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
    static constexpr const char* kTooLargeText = "larger than 16 MB";

    // Reads a script or dictionary file whole through the one line reader
    // (a file marked read-only included); its refusal says why not (too
    // large past kMaxFileBytes).
    static qx::platform::TextFile ReadTextFile(const std::string& path);
    // The log line for a line longer than kMaxLineLength, numbered from 1.
    static std::string LongLineText(std::size_t number, std::string_view where);
    // The log line for a line the language does not read (too long, or
    // holding a character the program cannot hold); "" for any other.
    static std::string LineProblem(const qx::platform::TextLine& line, std::string_view where);

    ScriptLanguage(DatumList& variables, ScriptRunState& state, ScriptLog& log, ScriptHost& host,
                   const qx::platform::Clock& clock)
        : variables_(variables), state_(state), log_(log), host_(host), clock_(clock) {}

    struct TestResult {
        bool value = false;
        std::string error;  // the log line of a malformed test, else empty
        // False because a REQUEST for the variable is not answered yet.
        bool awaiting = false;
    };
    // A test (the text between the brackets). Malformed tests are false and
    // say why; the caller decides how often to log it.
    TestResult EvaluateExpression(std::string_view test);
    // EvaluateExpression, logging a malformed test.
    bool Test(std::string_view test);

    // The text with every "[tag]" replaced by its value, at most 100
    // replacements (a value that holds its own tag would go on for ever).
    std::string ExpandTags(std::string_view text);

    // SEND, CMD and MAKE ... BYSENDING: sends the frame or logs why not.
    // True when the transmit path takes the frame.
    bool ParseSendCommand(std::string_view text);
    // SIMRX: a record delivered as if received from the bus.
    void SimulateReceive(std::string_view text);
    // DICTIONARY: a Monitor for each DEFINE line of the file.
    void LoadDictionary(std::string_view text);

    // Seconds since the run state's timer start.
    double TimerSeconds() const;

    ScriptRunState& state() { return state_; }
    DatumList& variables() { return variables_; }
    ScriptLog& log() { return log_; }
    ScriptHost& host() { return host_; }
    const qx::platform::Clock& clock() const { return clock_; }

  private:
    std::string TagValue(const std::string& tag);
    // A variable's value text, or nullopt when no variable has the name.
    // `awaiting`: a REQUEST of the variable's DGN is not answered yet.
    std::optional<std::string> VariableText(const std::string& name, bool* enumeration,
                                            std::uint32_t* raw, bool* awaiting = nullptr);

    DatumList& variables_;
    ScriptRunState& state_;
    ScriptLog& log_;
    ScriptHost& host_;
    const qx::platform::Clock& clock_;
};

}  // namespace qx::hub
