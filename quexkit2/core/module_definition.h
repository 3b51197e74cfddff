// The module-definition file and what it builds: the rows of the settings
// list and of the report list (in file order), their child items, hidden
// instance items, periodic senders, and the program-wide settings it
// changes (own source address, target of all addresses, reboot mode).
//
// The loader works on the framework globals that are current: it places
// frame receivers with the master parser and periodic senders with the
// request scheduler, changes the own address and the target record in
// place, and holds the model lock while it does so. Frame delivery should
// be enabled only after it returns.
//
// A definition file is trusted to decide which frames go out and from
// which address, but not to reach outside a frame: lines whose positions,
// locations or byte counts run past the eight data bytes, and lines that
// would send a frame without a DGN, are refused (no item) and logged with
// their line number. So is a line its author mistyped, rather than read as
// something else: a data byte that is not whole hexadecimal, a quoted text
// without its closing quote, an INST that names no row, a reboot mode of
// none of the four words. A first word of letters that is no keyword is
// named and the line skipped; a comment (a first word of other marks) is
// skipped without a word, however long.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/model/datum.h"
#include "toolkit/model/datum_kinds.h"

namespace qx::quexkit2 {

// Which list a line's row goes into.
enum class DefinitionList { kSettings, kReport };

// A line the loader did not act on, and why.
struct RefusedLine {
    int file_line;  // 1-based line of the file
    std::string reason;
    bool operator==(const RefusedLine&) const = default;
};

// A sender that goes out on its own.
struct PeriodicSender {
    toolkit::DatumSender* sender;
    int period_seconds;  // 1 or 5
};

class ModuleDefinition {
  public:
    static constexpr int kDefaultRebootMode = 3;
    // Longer lines, and longer selection texts, are refused: no module
    // needs them, and a file of one endless line must not stall the window.
    static constexpr std::size_t kMaxLineLength = 16384;
    static constexpr std::size_t kMaxSelectionLength = 8192;
    // Larger files are refused unread: the largest real definitions hold a
    // few hundred kilobytes.
    static constexpr std::uint64_t kMaxFileBytes = 4 * 1024 * 1024;
    // Logged for a file that made no row in either list.
    static constexpr const char* kNoRowLine =
        "Definition: the file gives no row (no line of it makes a setting, a value or a "
        "heading), so both lists stay empty.";

    ModuleDefinition() = default;
    ModuleDefinition(const ModuleDefinition&) = delete;
    ModuleDefinition& operator=(const ModuleDefinition&) = delete;

    // Rows in file order.
    const std::vector<toolkit::Datum*>& settings_rows() const { return settings_rows_; }
    const std::vector<toolkit::Datum*>& report_rows() const { return report_rows_; }
    const std::vector<toolkit::Datum*>& rows(DefinitionList list) const {
        return list == DefinitionList::kSettings ? settings_rows_ : report_rows_;
    }
    // The first row of the list with exactly that title, or nullptr.
    toolkit::Datum* FindItem(DefinitionList list, const std::string& title) const;

    const std::vector<PeriodicSender>& periodic_senders() const { return periodic_; }
    // Hidden instance items that found a row and receive frames.
    const std::vector<toolkit::Datum*>& instance_items() const { return instance_items_; }
    int reboot_mode() const { return reboot_mode_; }
    // Lines that carried one of the keywords.
    int recognised_lines() const { return recognised_lines_; }
    const std::vector<RefusedLine>& refused_lines() const { return refused_; }
    // Lines acted on whose effect their author may not expect (a scale of
    // 0), with what was logged about them.
    const std::vector<RefusedLine>& noted_lines() const { return notes_; }

    // The one log line on what the file lets go out on its own: the own
    // source address, the target, and each periodic sender's frame.
    std::string SummaryLine() const;

    // Rows in either list.
    bool has_rows() const { return !settings_rows_.empty() || !report_rows_.empty(); }
    // Some item takes frames: one at least has a rule that can match. A
    // definition that takes none cannot tell a quiet target from one that
    // sends what it does not describe.
    bool listens() const { return listens_; }
    // Why a load built nothing (the log line), or empty.
    const std::string& refusal() const { return refusal_; }
    void SetRefusal(std::string line) { refusal_ = std::move(line); }

  private:
    friend class DefinitionLoader;

    std::vector<toolkit::Datum*> settings_rows_;
    std::vector<toolkit::Datum*> report_rows_;
    std::vector<PeriodicSender> periodic_;
    std::vector<toolkit::Datum*> instance_items_;
    int reboot_mode_ = kDefaultRebootMode;
    int recognised_lines_ = 0;
    std::vector<RefusedLine> refused_;
    std::vector<RefusedLine> notes_;
    bool listens_ = false;
    std::string refusal_;

    // Everything the file made lives as long as the definition: the lists,
    // the master parser and the scheduler refer to it, so the program
    // keeps the definition until its framework has stopped.
    std::vector<std::unique_ptr<toolkit::Datum>> items_;
    std::vector<std::unique_ptr<toolkit::Specifier>> specifiers_;
    std::vector<std::unique_ptr<toolkit::Setter>> setters_;
    std::vector<std::unique_ptr<values::ValueMaker>> value_makers_;
    std::deque<std::uint32_t> dgn_cells_;
    // The target when the program has no record of its own (tests, fuzzing).
    std::unique_ptr<toolkit::TargetRecord> spare_target_;
};

// Asked between the pieces of a load: true ends it (a stop signal).
using StopRequested = std::function<bool()>;

// Reads the file at `path` into `definition`. Lines end at LF, CR LF or a
// CR alone; a UTF-8 mark is skipped. False, with nothing built, when it
// cannot be opened, is no regular file (a pipe or a device would hold the
// window or never end), is larger than kMaxFileBytes or is no 8-bit text
// (UTF-16, NUL bytes), and when `stop` ends the load: the log and
// refusal() say why. What each line does, and each refused or noted line,
// is in the definition and in the program log.
bool LoadModuleDefinition(const std::string& path, ModuleDefinition& definition,
                          const StopRequested& stop = {});
// The same from any stream of the file's bytes.
bool LoadModuleDefinition(std::istream& in, ModuleDefinition& definition,
                          const StopRequested& stop = {});

}  // namespace qx::quexkit2
