/*
 * Evaluates the script language's texts against the run state, the shared variable list, the log
 * and the host. A test reads its first word as a keyword and an "!=" or "==" operator, and answers
 * from the hub's own words, from the target node or from a variable found under the variables'
 * lock. Bracketed tags are replaced one at a time through TagValue. Send and SIMRX lines are
 * checked word by word, and every refusal becomes a log line before anything reaches the host.
 * Dictionary files are read whole, their definitions are added under one lock, and their problems
 * are logged after it is released.
 */
#include "hub/script/script_language.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/c_numbers.h"
#include "rvc/numbers.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The log line for a frame text or SIMRX line whose data cannot be sent as
// written; empty when the data is fine.
std::string DataProblem(const rvc::FrameText& frame, std::string_view text) {
    // The checks run in this order and only the first problem found is reported, so a frame that
    // is too long is never also reported for a bad byte.
    if (frame.result == rvc::FrameText::Result::TooLong) {
        return "Too many data bytes (more than 1785) in " + std::string(text);
    }
    if (!frame.wordsAllHex) {
        return "Invalid data byte in " + std::string(text);
    }
    if (!frame.wordsWithinByte) {
        return "ERROR: Data byte out of range (0 to FF) in " + std::string(text);
    }
    return {};
}

}  // namespace

double ScriptLanguage::TimerSeconds() const {
    const std::uint64_t now = clock_.MonotonicMs();
    const std::uint64_t start = state_.timerStartMs;
    // The check keeps the unsigned subtraction from wrapping when the clock reads below the start.
    // For example, a start of 5000 ms and a reading of 7250 ms give 2.25 seconds.
    return now >= start ? static_cast<double>(now - start) / 1000.0 : 0.0;
}

std::optional<std::string> ScriptLanguage::VariableText(const std::string& name, bool* enumeration,
                                                        std::uint32_t* raw, bool* awaiting) {
    // The datum pointer is used only while this lock object lives, including for FormatValue.
    auto vars = variables_.Lock();
    const RVCDatum* datum = vars.FindDatum(name);
    if (datum == nullptr) {
        return std::nullopt;
    }
    if (awaiting != nullptr) {
        *awaiting = datum->ageing.awaiting();
    }
    if (enumeration != nullptr) {
        *enumeration = datum->formatKind == script::FormatKind::Enumeration;
    }
    if (raw != nullptr) {
        // A raw option number stands for an enumeration's entry; formulas
        // and texts have none.
        *raw = datum->typeCode == 255 ? 0xFFFFFFFFu : datum->rawValue;
    }
    return datum->FormatValue();
}

ScriptLanguage::TestResult ScriptLanguage::EvaluateExpression(std::string_view test) {
    const std::string given(test);
    const std::string_view text = script::TrimLeft(test);
    // The keyword is the text up to the first space, upper-cased, and std::min covers a test with
    // no space. For example, "tank != 5" gives "TANK".
    const std::string keyword =
        script::ToUpper(text.substr(0, std::min(text.find(' '), text.size())));
    std::string_view op;
    // "!=" is looked for first and wins wherever it stands. "==" is looked for only when there is
    // no "!=", and the value is the trimmed text after the operator.
    std::size_t at = text.find("!=");
    if (at != std::string_view::npos) {
        op = "!=";
    } else if (at = text.find("=="); at != std::string_view::npos) {
        op = "==";
    }
    const std::string value(op.empty() ? std::string_view() : script::Trim(text.substr(at + 2)));
    const bool negate = op == "!=";
    // A failure is false with its log line. A result turns into its opposite for "!=", and
    // needsValue refuses a test that has no operator or an empty value.
    auto fail = [](std::string error) { return TestResult{false, std::move(error)}; };
    auto result = [negate](bool equal) { return TestResult{negate ? !equal : equal, {}}; };
    auto needsValue = [&]() -> std::optional<TestResult> {
        if (op.empty()) {
            return fail("No Operator in Expression" + given);
        }
        if (value.empty()) {
            return fail("Invalid Value in Expression" + given);
        }
        return std::nullopt;
    };

    if (keyword == "WAIT") {
        // WAIT accepts only "==" and ignores negation. It holds once waitCount is strictly greater
        // than the value, so "WAIT == 3" holds at a count of 4.
        if (op != "==") {
            return fail("Invalid WAIT Command");
        }
        return TestResult{state_.waitCount > script::ReadDecimal(value), {}};
    }
    // Both target tests ignore any operator and value.
    if (keyword == "TARGETFOUND") {
        return TestResult{host_.FindNode(state_.target).has_value(), {}};
    }
    if (keyword == "!TARGETFOUND") {
        return TestResult{!host_.FindNode(state_.target).has_value(), {}};
    }
    if (auto problem = needsValue()) {
        return *problem;
    }
    if (keyword == "PARAMS") {
        // The test holds when the value occurs anywhere in the params text. For example, params "A
        // B" matches "B".
        return result(Contains(state_.params, value));
    }
    if (keyword == "MINVERSION") {
        // The versions are compared as texts, not numbers. "2.01.00" holds, while "2.10" does not,
        // because '1' sorts after '0' at the third character.
        return result(value.compare(kVersionText) <= 0);
    }
    if (keyword == "TARGETMODEL" || keyword == "TARGETMAKE") {
        // With no node at the target, the test is false before negation, so "!=" then holds.
        const std::optional<RVCNode> node = host_.FindNode(state_.target);
        const bool found =
            node && Contains(keyword == "TARGETMODEL" ? node->model : node->make, value);
        return result(found);
    }
    bool enumeration = false;
    std::uint32_t raw = 0;
    bool awaiting = false;
    // Any other keyword is taken as a variable name.
    const std::optional<std::string> current = VariableText(keyword, &enumeration, &raw, &awaiting);
    if (!current) {
        return fail("Invalid Tag in Expression " + given);
    }
    // A REQUEST for it is not answered yet: the value from before the
    // request proves nothing, so the test waits for the answer.
    if (awaiting) {
        // The result is false for either operator, and the awaiting flag lets the caller tell this
        // apart from a real false.
        return TestResult{false, {}, true};
    }
    const std::string_view shown = script::Trim(*current);
    // "Err" and "N/D" are matched as exact texts, case included.
    if (value == "Err") {
        return result(shown == "Err");
    }
    if (value == "N/D") {
        return result(shown == "N/D");
    }
    // Nothing received yet: no comparison holds, or a MAKE would take the
    // missing value for 0 and never send.
    if (shown == "N/D") {
        // This stays false even for "!=", since negation is not applied.
        return TestResult{false, {}};
    }
    // A reserved code the node sent is no number: "Err" would read 0, and a
    // MAKE on 0 would count as met without its frame. Only a test of that
    // very code holds, as a clone file (which sets raw values) writes it.
    if (shown == "Err") {
        double number = 0;
        return result(script::ReadsWhollyAsNumber(value, &number) && raw != 0xFFFFFFFFu &&
                      number == static_cast<double>(raw));
    }
    if (enumeration) {
        // SCP clone files test enumerations by their raw option numbers.
        double number = 0;
        const bool rawMatch = script::ReadsWhollyAsNumber(value, &number) && raw != 0xFFFFFFFFu &&
                              number == static_cast<double>(raw);
        return result(rawMatch || script::ToUpper(shown) == script::ToUpper(value));
    }
    // Both texts go through ReadDecimal and are compared as numbers, not as strings.
    return result(script::ReadDecimal(shown) == script::ReadDecimal(value));
}

bool ScriptLanguage::Test(std::string_view test) {
    // This logs each malformed test every time it is called. Callers that should log only once use
    // EvaluateExpression directly.
    TestResult result = EvaluateExpression(test);
    if (!result.error.empty()) {
        log_.AppendLine(result.error);
    }
    return result.value;
}

std::string ScriptLanguage::TagValue(const std::string& tag) {
    // The tag arrives upper-cased from ExpandTags. These built-in tags are checked before the
    // variables, so a variable with one of these names is never reached.
    if (tag == "PARAMS") {
        return state_.params;
    }
    if (tag == "QXVERSION") {
        return kVersionText;
    }
    if (tag == "MSTIMER") {
        // MSTIMER keeps milliseconds and TIMER rounds to whole seconds. For example, 2.25 s prints
        // as "2.250" and "2".
        return platform::StrPrintf("%.3f", TimerSeconds());
    }
    if (tag == "TIMER") {
        return platform::StrPrintf("%.0f", TimerSeconds());
    }
    if (tag == "BASEFOLDER") {
        return host_.ModuleFolder();
    }
    if (tag == "DATETIME") {
        return qx::platform::FormatLocalTime("%A, %B %d, %Y     %H:%M:%S",
                                             static_cast<std::time_t>(clock_.WallSeconds()));
    }
    if (tag == "TARGETMAKE" || tag == "TARGETMODEL" || tag == "TARGETSERNUM" ||
        tag == "TARGETIDNUM") {
        const std::optional<RVCNode> node = host_.FindNode(state_.target);
        if (!node) {
            return "NO TARGET";
        }
        if (tag == "TARGETMAKE") {
            return node->make;
        }
        if (tag == "TARGETMODEL") {
            return node->model;
        }
        // TARGETIDNUM gives the node's unitNumber.
        return tag == "TARGETSERNUM" ? node->serialNumber : node->unitNumber;
    }
    if (tag == "TARGET") {
        char text[16];
        // The target is padded to three characters. For example, 5 prints as "  5" and 255 as
        // "255".
        std::snprintf(text, sizeof text, "%3d", state_.target);
        return text;
    }
    if (std::optional<std::string> text = VariableText(tag, nullptr, nullptr)) {
        return *text;
    }
    return "Invalid Tag";
}

std::string ScriptLanguage::ExpandTags(std::string_view text) {
    std::string expanded(text);
    // Each pass replaces the first '[' through the next ']', then scans the result again. A value
    // that holds a bracketed tag is therefore expanded too, which is why the count is capped.
    for (int replacements = 0;; ++replacements) {
        const std::string tag = script::ExtractBetween(expanded, '[', ']');
        if (tag.empty()) {
            break;
        }
        // This is reached only when a 101st tag is found, so exactly 100 replacements happen. Any
        // tags after that keep their brackets.
        if (replacements == kMaxTagReplacements) {
            log_.AppendLine("ERROR: Too many tags (more than 100) in " + std::string(text));
            break;
        }
        const std::size_t open = expanded.find('[');
        const std::size_t close = expanded.find(']', open + 1);
        expanded.replace(open, close - open + 1, TagValue(script::ToUpper(tag)));
    }
    return expanded;
}

bool ScriptLanguage::ParseSendCommand(std::string_view text) {
    const std::string given(text);
    const rvc::FrameText frame = rvc::ParseFrameText(text, state_.target);
    // The DGN word is read whole: "1FEDBQ" is no DGN, and never 1FEDB.
    std::string_view words = text;
    const rvc::NumberRead dgnWord =
        rvc::ReadNumber(script::TakeWord(words), rvc::WithAddress({}, state_.target));
    // Only a DGN word that is not a number stops here. Other refusals are left to the frame's own
    // result.
    if (dgnWord.refusal == rvc::NumberRead::Refusal::NotANumber) {
        log_.AppendLine("ERROR: DGN " + dgnWord.reason + " in " + given + ": not sent");
        return false;
    }
    // Results other than BadDgn and NoData go on to the data checks.
    switch (frame.result) {
        case rvc::FrameText::Result::BadDgn:
            log_.AppendLine("Could not parse DGN in " + given);
            return false;
        case rvc::FrameText::Result::NoData:
            log_.AppendLine("No data found in " + given);
            return false;
        default:
            break;
    }
    if (const std::string problem = DataProblem(frame, text); !problem.empty()) {
        log_.AppendLine(problem);
        return false;
    }
    // The transmit path would refuse these with a line on the developer
    // console alone; the technician watching the script must see it, and
    // nothing is handed on.
    const bool dgnAbove = frame.result == rvc::FrameText::Result::DgnTooLarge ||
                          frame.dgn > mailslot::kMaxTransmitDgn;
    // When both the priority and the DGN are out of range, the message names the DGN.
    if (state_.priority > mailslot::kMaxPriority || dgnAbove) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "Send Tx Error: %s in ",
                      dgnAbove ? "DGN above 3FFFF" : "priority above 7");
        log_.AppendLine(reason + given);
        return false;
    }
    std::string_view rest = text;
    // The warning is given once per run. It applies only when the first word holds "XX" while no
    // target is set.
    if (Contains(script::TakeWord(rest), "XX") && state_.target == 0xFF &&
        !state_.warnedBroadcast) {
        state_.warnedBroadcast = true;
        log_.AppendLine("WARNING: No target device: XX sends to every node in " + given);
    }
    // A source of 0xFF uses the hub's own send request. Any other source uses the request that
    // names the sending address.
    if (state_.source == 0xFF) {
        host_.SendFromHub(mailslot::EncodeSendFrame(frame.dgn, state_.priority, frame.data));
    } else {
        host_.SendFromAddress(
            mailslot::EncodeSendFromAddress(state_.source, frame.dgn, state_.priority, frame.data));
    }
    // True means the encoded request was handed to the host.
    return true;
}

void ScriptLanguage::SimulateReceive(std::string_view text) {
    const std::string given(text);
    std::string_view rest = text;
    // Each word is read whole: a source or DGN by its leading digits would
    // reach the variables as another node's or another DGN's frame.
    const rvc::NumberRead source = script::ReadHexWord(script::TakeWord(rest), 0xFF);
    // No frame on the bus can carry a DGN above the transmit limit; modules'
    // filters and counters must never see one.
    const std::string_view dgnText = script::TakeWord(rest);
    // Both words are read before either is judged, so that rest is left at the data bytes.
    const rvc::NumberRead dgn = script::ReadHexWord(dgnText, mailslot::kMaxTransmitDgn);
    if (!source) {
        log_.AppendLine(source.refusal == rvc::NumberRead::Refusal::AboveMax
                            ? "ERROR: Source address out of range (0 to FF) in " + given
                            : "ERROR: Source address " + source.reason + " in " + given);
        return;
    }
    // Words that are not numbers and signed words are reported with the reader's reason. A DGN of
    // 0, or one with no digits, counts as unparsed, and one above the limit is reported last.
    if (dgn.refusal == rvc::NumberRead::Refusal::NotANumber ||
        dgn.refusal == rvc::NumberRead::Refusal::Sign) {
        log_.AppendLine("ERROR: DGN " + dgn.reason + " in " + given);
        return;
    }
    if (dgn.value == 0u || dgn.refusal == rvc::NumberRead::Refusal::NoDigits) {
        log_.AppendLine("Could not parse DGN in " + given);
        return;
    }
    if (!dgn) {
        log_.AppendLine("DGN above 3FFFF in " + given);
        return;
    }
    rvc::FrameText frame;
    // The remaining words are read as data bytes.
    rvc::ParseFrameData(rest, frame);
    if (frame.result == rvc::FrameText::Result::NoData) {
        log_.AppendLine("Invalid message: " + given);
        return;
    }
    if (const std::string problem = DataProblem(frame, text); !problem.empty()) {
        log_.AppendLine(problem);
        return;
    }
    auto record = std::make_unique<rvc::CookedFrameRecord>();
    record->dgn = *dgn.value;
    record->source = static_cast<std::uint8_t>(*source.value);
    // The length is the number of bytes the line gave. For example, "1 1FEDB 01 02" gives length 2
    // and the data 01 02 FF FF FF FF FF FF.
    record->length = static_cast<std::uint16_t>(frame.data.size());
    // As for a received single frame: the bytes up to eight that the line
    // does not give read "not available".
    record->data.fill(0xFF);
    std::copy(frame.data.begin(), frame.data.end(), record->data.begin());
    // The record is passed by reference and freed when this returns.
    host_.DistributeCooked(*record);
}

qx::platform::TextFile ScriptLanguage::ReadTextFile(const std::string& path) {
    return qx::platform::ReadTextFile(path, kMaxFileBytes);
}

std::string ScriptLanguage::LineProblem(const qx::platform::TextLine& line,
                                        std::string_view where) {
    // Length is checked first, so a line that is both too long and has lost characters is reported
    // only as too long.
    if (line.text.size() > kMaxLineLength) {
        return LongLineText(static_cast<std::size_t>(line.number), where);
    }
    if (line.lost != 0) {
        const std::string note = line.LostNote();
        // The sentence reads "ERROR: Line", the number and `where`, then LostNote's text from
        // "holds" onward.
        return "ERROR: Line " + std::to_string(line.number) + std::string(where) + " " +
               note.substr(note.find("holds")) + ": not read";
    }
    return {};
}

std::string ScriptLanguage::LongLineText(std::size_t number, std::string_view where) {
    return "ERROR: Line " + std::to_string(number) + std::string(where) + " is longer than " +
           std::to_string(kMaxLineLength) + " characters: not read";
}

void ScriptLanguage::LoadDictionary(std::string_view text) {
    const std::string name(script::Trim(text));
    const qx::platform::TextFile file = ReadTextFile(name);
    // A file that cannot be read defines nothing. The log gives the size limit's text when the
    // file is too large, otherwise the reader's refusal.
    if (!file.read()) {
        log_.AppendLine("Could not open file [" + name +
                        "]: " + (file.too_large ? std::string(kTooLargeText) : file.refusal) + ".");
        return;
    }
    std::vector<std::shared_ptr<RVCDatum>> made;
    std::vector<std::string> problems;
    // Lines with a problem are skipped and noted. Only lines whose first word is DEFINE make a
    // Monitor, and their rest is passed upper-cased, which the Monitor may add its own problems
    // to.
    for (const qx::platform::TextLine& line : file.lines) {
        if (std::string problem = LineProblem(line, " of " + name); !problem.empty()) {
            problems.push_back(std::move(problem));
            continue;
        }
        const std::string upper = script::ToUpper(script::TrimLeft(line.text));
        std::string_view rest = upper;
        if (script::TakeWord(rest) == "DEFINE") {
            made.push_back(std::make_shared<RVCDatumMonitor>(rest, false, &problems));
            made.back()->definition = "DEFINE " + std::string(rest);
        }
    }
    {
        // A dictionary loaded again (a GOTO loop) defines the same variables.
        auto vars = variables_.Lock();
        // All definitions are added under a single lock, so the variables never show part of a
        // file.
        for (auto& datum : made) {
            vars.Define(std::move(datum));
        }
    }
    // The problems are logged only after the lock is released, in line order with each Monitor's
    // own problems in place.
    for (const std::string& problem : problems) {
        log_.AppendLine(problem);
    }
}

}  // namespace qx::hub
