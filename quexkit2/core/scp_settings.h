// The SCP side of Quexkit2's settings list: reading the setting lines of an
// SCP clone file (a hub script whose setting lines are comments), loading
// and comparing them against the list's items, and writing the current
// settings in the same form.
//
// A setting line holds "SET" at column 6, after a six-character prefix:
//   :PX300SET [Fan mode] TO <2>
// The file also runs in the hub, so what is written must stay a comment
// there: only a remembered prefix that begins with ':' is used, and a
// setting whose title or value holds a line break or a bracket that
// delimits fields is not written at all.
//
// The caller holds the model lock around each operation.
#pragma once

#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text_lines.h"
#include "toolkit/clone/clone_lines.h"
#include "toolkit/model/datum.h"

namespace qx::quexkit2 {

struct ScpSettingLine {
    std::string prefix;  // the first six characters
    std::string title;   // between "[" and "]", blanks trimmed
    std::string value;   // between the next "<" and ">", blanks trimmed
    std::string text;    // the same, blanks kept: a text value as written
    bool operator==(const ScpSettingLine&) const = default;
};

// The setting of a line whose first "SET" starts at column 6, or nothing.
std::optional<ScpSettingLine> ReadScpSettingLine(std::string_view line);
// The settings file's lines for the one clone-file reader: a line
// ReadScpSettingLine reads is a setting line, every other line sets nothing.
const toolkit::CloneLineReader& ScpLineReader();

// A text as a log line may show it: control bytes (below 0x20, and 0x7F)
// and '<', '>', '[', ']' become '?'.
std::string ScpSafeValue(std::string_view value);

// Why a setting line could not carry this title or value unaltered, or
// nothing when it can.
std::optional<std::string> ScpCannotCarry(std::string_view title, std::string_view value);

// True for a path whose extension is "scp" in any letter case.
bool HasScpExtension(std::string_view path);

class ScpSettings {
  public:
    // The prefix of the last setting line read or compared.
    const std::string& prefix() const { return prefix_; }
    // Settings can be written as SCP once a prefix of six printable
    // characters that begins with ':' has been read.
    bool CanWrite() const;

    // The line that keeps the file Windows-1252 (clone_engine::kEncodingLine),
    // then one line per value row (commands excluded), in row order, ending CR LF:
    // the prefix, "SET [", the title, "] TO <", the value, ">". A selection
    // of more than two bits is written as its number, which is what a
    // compare reads from the module. A setting that would not load back
    // as saved (ScpCannotCarry, no value from the module, the second of a
    // title) is left out with an "Error: " line naming it; answers those
    // lines.
    std::vector<std::string> Write(std::ostream& out,
                                   const std::vector<toolkit::Datum*>& rows) const;

    // Arms a write for every setting the file names whose value the module
    // does not hold already. A selection of more than two bits takes its
    // number or the exact text of a choice; a text setting takes the value
    // with its blanks. With `report_missing`, settings the file does not
    // name are logged.
    // What the module holds is judged as a compare judges it, and only on a
    // value it has sent since it was last forgotten, with no write of it on
    // its way; a setting found holding its value keeps that judgement for
    // the rest of the load while its value is not available again (the
    // load forgets every value once its first stage is read).
    void Load(const qx::platform::TextFile& in, const std::vector<toolkit::Datum*>& rows,
              bool report_missing);
    // A new load begins: no setting is known to hold the file's value, and
    // none was refused.
    void BeginLoad() {
        held_.clear();
        ForgetRefused();
    }
    // A compare of a file of the technician's own: the last load's
    // refusals are not its lines.
    void ForgetRefused() {
        refused_.clear();
        refused_said_.clear();
        lines_said_.clear();
    }
    // How many of the file's setting lines name a setting of `rows`.
    static int Settings(const qx::platform::TextFile& in, const std::vector<toolkit::Datum*>& rows);

    // Logs a "Match: " or "!!! Mismatch " line per setting (a setting
    // whose line the load refused fails without a line more), the settings
    // the file does not name, and "Done: PASS" or "Done: FAIL". A setting
    // the file gives no value for ("N/A", "N/D", "Invalid", "Err") is
    // named and fails; texts are compared byte for byte. A file that
    // compared no setting fails, and so does every compare when `stale`
    // (nothing came from the module), and so does a file with a setting
    // line that could not be read. Answers whether it passed.
    bool Compare(const qx::platform::TextFile& in, const std::vector<toolkit::Datum*>& rows,
                 bool stale = false);

  private:
    // Whether the module holds `value` in `item` (see Load).
    bool Holds(toolkit::Datum& item, const std::string& value);
    // A line the load does not send: named (once per value), and failed by
    // the compare that ends the load.
    void Refuse(const toolkit::Datum& item, const std::string& value, const std::string& why);

    std::string prefix_;
    // The settings this load found holding the file's value.
    std::set<const toolkit::Datum*> held_;
    // The settings whose line this load refused: named then, and failed by
    // the compare that ends the load.
    std::set<const toolkit::Datum*> refused_;
    std::set<std::pair<const toolkit::Datum*, std::string>> refused_said_;
    // Lines of the file named as not loaded (each stage reads it again).
    std::set<std::string> lines_said_;
};

}  // namespace qx::quexkit2
