#include "quexkit2/core/scp_settings.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "platform/text.h"
#include "quexkit2/core/text_readers.h"
#include "rvc/numbers.h"
#include "rvc/text_helpers.h"
#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/clone_lines.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/values/shared_value_makers.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::quexkit2 {

namespace {

constexpr std::size_t kPrefixLength = 6;

// Bytes that would end a line or split it: below 0x20. Every other byte
// (the degree sign, 0x7F) is text like any other.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

bool IsMultiBitSelection(const Datum& item) {
    const ValueMaker* maker = item.GetValueMaker();
    return maker->IsSelection() && !maker->IsTwoBit();
}

// A selection's value as the decimal number of its first byte.
std::string SelectionNumber(Datum& item) {
    static const ValueMakerDecByte decimal(255);
    const auto value = item.GetValueBuffer();
    return TrimBlanks(decimal.Format(value.first(std::min<std::size_t>(1, value.size()))));
}

bool IsText(const Datum& item) {
    return item.GetValueMaker()->IsText();
}

bool SameLetters(const std::string& a, const std::string& b) {
    return qx::platform::EqualsIgnoringAsciiCase(a, b);
}

// The marks of a setting that had no value when the file was written.
bool IsNoValueMark(const std::string& value) {
    const std::string lower = qx::platform::ToLowerAscii(value);
    return lower == "n/a" || lower == "n/d" || lower == "invalid" || lower == "err";
}

// The marks a module's own report can show: an error code, or a code the
// setting cannot read. Not available ("N/A", "N/D") is never a report.
bool IsReportedCode(const std::string& value) {
    const std::string lower = qx::platform::ToLowerAscii(value);
    return lower == "invalid" || lower == "err";
}

bool IsDecimalNumber(const std::string& text) {
    return !text.empty() && text.size() <= 3 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The settings of the rows by title, the first of a title kept, and the
// order in which unnamed ones are reported.
class TitleMap {
  public:
    explicit TitleMap(const std::vector<Datum*>& rows) {
        for (Datum* row : rows) {
            if (row->IsSetting() && by_title_.emplace(row->GetTitle(), row).second) {
                order_.push_back(row->GetTitle());
            }
        }
    }
    // Takes the setting of that title out of the map.
    Datum* Take(const std::string& title) {
        const auto it = by_title_.find(title);
        if (it == by_title_.end()) {
            return nullptr;
        }
        Datum* item = it->second;
        by_title_.erase(it);
        return item;
    }
    // The setting's title that `title` differs from only in letter case or
    // blanks; empty when none.
    std::string Near(const std::string& title) const {
        return clone_text::NearTitle(title, order_);
    }
    void LogRemaining() {
        for (const std::string& title : order_) {
            if (by_title_.count(title) != 0) {
                Globals().Log(title + " Not Found");
            }
        }
        by_title_.clear();
    }

  private:
    std::map<std::string, Datum*> by_title_;
    std::vector<std::string> order_;
};

// Hands each setting line of the file whose title names a setting to
// `use`, taking the title out of the map; unknown titles are logged. A
// line that cannot be used as it stands is named (once, in `said`) and used
// for nothing, and answers how many: one holding a character the program
// cannot hold, a later line giving a setting another value than the line
// loaded, a title that differs from a setting's only in case or blanks, and
// a last line the program's own file was cut inside.
template <typename Use>
int ForEachSetting(const qx::platform::TextFile& in, TitleMap& map, std::string& prefix,
                   std::set<std::string>& said, Use use) {
    const bool own = std::any_of(in.lines.begin(), in.lines.end(), [](const auto& line) {
        return line.text == clone_engine::kEncodingLine;
    });
    const auto name = [&said](const std::string& line) {
        if (said.insert(line).second) {
            Globals().Log(line);
        }
    };
    std::map<std::string, std::string> met;  // each title's loaded value
    int unreadable = 0;
    for (const qx::platform::TextLine& line : in.lines) {
        const CloneLine read = ScpLineReader().Read(line);
        if (read.kind == CloneLine::Kind::kUnreadable) {
            Globals().Log("Skipped Clone File Line " + std::to_string(line.number) + ": " +
                          ScpSafeValue(line.text) + " (" + read.note + ")");
            ++unreadable;
            continue;
        }
        const auto setting = ReadScpSettingLine(line.text);
        if (read.kind != CloneLine::Kind::kSetting || !setting) {
            continue;
        }
        if (own && line.unended) {
            name("Skipped Clone File Setting: " + setting->title +
                 " (the file ends inside its line: it is cut, and is not loaded)");
            ++unreadable;
            continue;
        }
        prefix = setting->prefix;
        if (Datum* item = map.Take(setting->title)) {
            met.emplace(setting->title, setting->value);
            use(*setting, *item);
        } else if (const auto earlier = met.find(setting->title); earlier != met.end()) {
            if (earlier->second != setting->value) {
                name("Skipped Clone File Setting: " + setting->title + " = " + setting->value +
                     " (an earlier line set it to " + earlier->second +
                     ", which is the value loaded)");
                ++unreadable;
            }
        } else if (const std::string near = map.Near(setting->title); !near.empty()) {
            name("Invalid Datum Title: " + setting->title + " (the setting is titled " + near +
                 ")");
            ++unreadable;
        } else {
            Globals().Log("Invalid Datum Title: " + setting->title);
        }
    }
    return unreadable;
}

}  // namespace

const CloneLineReader& ScpLineReader() {
    static const CloneLineReader reader(
        {.form =
             [](std::string_view text) {
                 return ReadScpSettingLine(text)
                            ? CloneLineForm{.kind = CloneLineForm::Kind::kSetting, .body = {}}
                            : CloneLineForm{};
             },
         .reads_other_lines = false});
    return reader;
}

std::optional<ScpSettingLine> ReadScpSettingLine(std::string_view line) {
    if (line.find("SET") != kPrefixLength) {
        return std::nullopt;
    }
    ScpSettingLine setting;
    setting.prefix = std::string(line.substr(0, kPrefixLength));
    std::string rest(line);
    setting.title = TrimBlanks(TakeDelimited(rest, '[', ']'));
    setting.text = TakeDelimited(rest, '<', '>');
    setting.value = TrimBlanks(setting.text);
    return setting;
}

std::string ScpSafeValue(std::string_view value) {
    std::string safe(value);
    for (char& c : safe) {
        if (IsControl(c) || c == '<' || c == '>' || c == '[' || c == ']') {
            c = '?';
        }
    }
    return safe;
}

std::optional<std::string> ScpCannotCarry(std::string_view title, std::string_view value) {
    // A title ends at the first "]"; a value holding one of "<>[]" would
    // be cut or split where the hub reads the line.
    if (std::any_of(title.begin(), title.end(), [](char c) { return IsControl(c) || c == ']'; })) {
        return std::string("its title holds \"]\" or a control character");
    }
    if (std::any_of(value.begin(), value.end(), [](char c) {
            return IsControl(c) || c == '<' || c == '>' || c == '[' || c == ']';
        })) {
        return "its value \"" + ScpSafeValue(value) +
               "\" holds one of \"<>[]\" or a control character";
    }
    return std::nullopt;
}

bool HasScpExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return false;
    }
    return qx::platform::EqualsIgnoringAsciiCase(path.substr(dot + 1), "scp");
}

bool ScpSettings::CanWrite() const {
    return prefix_.size() == kPrefixLength && prefix_[0] == ':' &&
           std::all_of(prefix_.begin(), prefix_.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte >= 0x20 && byte < 0x7F;
           });
}

std::vector<std::string> ScpSettings::Write(std::ostream& out,
                                            const std::vector<Datum*>& rows) const {
    std::vector<std::string> left_out;
    std::set<std::string> titles;
    // Keeps the file Windows-1252 when it is read back; a comment for the
    // hub, and no setting line.
    out << rvc::kEncodingLineWritten;
    for (Datum* row : rows) {
        if (row->IsWritable() != Datum::kWritable) {
            continue;  // read-only rows, and commands, which have no value
        }
        const std::string& title = row->GetTitle();
        const std::string value =
            IsMultiBitSelection(*row) ? SelectionNumber(*row) : row->FormatValue();
        // What the file holds must load back as it stands: a setting it
        // cannot carry unaltered, or whose value the module never sent,
        // is left out and named.
        std::optional<std::string> why = ScpCannotCarry(title, value);
        if (!why && !row->HasValidValue()) {
            why = "the module has not reported its value";
        }
        if (!why && !titles.insert(title).second) {
            why = "an earlier setting has the same title, and a load sets only that one";
        }
        if (why) {
            left_out.push_back("Error: " + ScpSafeValue(title) + " was not saved: " + *why + ".");
            Globals().Log(left_out.back());
            continue;
        }
        out << prefix_ << "SET [" << title << "] TO <" << value << ">\r\n";
    }
    return left_out;
}

int ScpSettings::Settings(const qx::platform::TextFile& in, const std::vector<Datum*>& rows) {
    TitleMap map(rows);
    int settings = 0;
    for (const qx::platform::TextLine& line : in.lines) {
        const auto setting = ReadScpSettingLine(line.text);
        if (setting && ScpLineReader().Read(line).kind == CloneLine::Kind::kSetting &&
            map.Take(setting->title) != nullptr) {
            ++settings;
        }
    }
    return settings;
}

void ScpSettings::Load(const qx::platform::TextFile& in, const std::vector<Datum*>& rows,
                       bool report_missing) {
    TitleMap map(rows);
    ForEachSetting(
        in, map, prefix_, lines_said_, [this](const ScpSettingLine& setting, Datum& item) {
            if (setting.value == "N/A") {
                Globals().Log("Not loaded: " + setting.title + " is N/A in the clone file.");
                return;
            }
            if (!IsMultiBitSelection(item)) {
                // A text goes back as it was written, blanks and all.
                const std::string& value = IsText(item) ? setting.text : setting.value;
                // Checked as a typed value is: one entry of a list, one number
                // the field holds as written ("12abc", "2 h" or a value it would
                // round are refused, naming the nearest it holds).
                std::string why;
                if (!IsText(item) && !item.IsValidText(value)) {
                    why = "Error: [" + value + "] is not a valid setting for " + item.GetTitle() +
                          ".";
                } else if (!IsText(item)) {
                    if (const std::string typed = item.TypedRefusal(value); !typed.empty()) {
                        why = "Error: [" + value + "] is not a valid setting for " +
                              item.GetTitle() + ": " + typed + ".";
                    }
                }
                if (!why.empty()) {
                    Refuse(item, value, why);
                    return;
                }
                refused_.erase(&item);
                if (!Holds(item, value)) {
                    item.SetFromText(value);
                }
                return;
            }
            // A number, or exactly the text of a choice; anything else would
            // pick a choice nobody meant.
            ChoiceMap choices;
            item.GetValueMaker()->CopyChoices(choices);
            const std::string* choice = nullptr;
            if (IsDecimalNumber(setting.value)) {
                qx::rvc::NumberRules choiceNumber;
                choiceNumber.base = 10;
                choiceNumber.max = 0xFF;
                const std::optional<std::uint32_t> number =
                    qx::rvc::ReadNumber(setting.value, choiceNumber).value;
                const auto it =
                    number ? choices.find(static_cast<std::uint8_t>(*number)) : choices.end();
                if (it != choices.end()) {
                    choice = &it->second;
                }
            } else {
                for (const auto& entry : choices) {
                    if (entry.second == setting.value) {
                        choice = &entry.second;
                        break;
                    }
                }
            }
            if (choice != nullptr) {
                refused_.erase(&item);
                if (!Holds(item, *choice)) {
                    item.SetFromText(*choice);
                }
            } else {
                Refuse(item, setting.value,
                       "Error: [" + setting.value + "] is not a valid setting for " +
                           item.GetTitle() + ".");
            }
        });
    if (report_missing) {
        map.LogRemaining();
    }
}

void ScpSettings::Refuse(const Datum& item, const std::string& value, const std::string& why) {
    refused_.insert(&item);
    // Each stage reads the whole file again: a line is named once.
    if (refused_said_.emplace(&item, value).second) {
        Globals().Log(why);
    }
}

bool ScpSettings::Holds(Datum& item, const std::string& value) {
    // A write of a value the module holds would at best round it.
    if (item.HasValidValue() && !item.IsWritePending()) {
        if (clone_engine::SameAsFile(item, value, item.FormatValue())) {
            held_.insert(&item);
            return true;
        }
        held_.erase(&item);
        return false;
    }
    return held_.count(&item) != 0;
}

bool ScpSettings::Compare(const qx::platform::TextFile& in, const std::vector<Datum*>& rows,
                          bool stale) {
    TitleMap map(rows);
    bool pass = true;
    bool legend_said = false;
    int compared = 0;
    const int unreadable = ForEachSetting(
        in, map, prefix_, lines_said_, [&](const ScpSettingLine& setting, Datum& item) {
            ++compared;
            // Refused by the load this compare ends, and named there: the
            // module cannot hold the file.
            if (refused_.count(&item) != 0) {
                pass = false;
                return;
            }
            // A line without a value cannot show that the module holds it;
            // only an error or unreadable code the module itself reports
            // stands for the same thing.
            if (IsNoValueMark(setting.value)) {
                if (IsReportedCode(setting.value) &&
                    SameLetters(setting.value, item.FormatValue())) {
                    Globals().Log("Match: " + setting.title);
                    return;
                }
                Globals().Log("No Value in Clone File: " + setting.title + " = " + setting.value +
                              " [" + item.FormatValue() + "]");
                pass = false;
                return;
            }
            bool same;
            if (IsText(item)) {
                same = item.FormatValue() == setting.text;  // byte for byte, as it loads
            } else {
                const std::string device = IsMultiBitSelection(item)
                                               ? SelectionNumber(item)
                                               : TrimBlanks(item.FormatValue());
                // A number is judged by the raw value it loads back, whatever
                // decimals the program that wrote it used.
                const std::optional<bool> same_number =
                    IsMultiBitSelection(item) ? std::nullopt : item.SameNumber(setting.value);
                same = same_number ? *same_number : device == setting.value;
            }
            if (same) {
                Globals().Log("Match: " + setting.title);
                return;
            }
            if (!legend_said) {
                Globals().Log("Mismatch Format: Setting=Clone File Value  [Device Value]");
                legend_said = true;
            }
            Globals().Log("!!! Mismatch " + setting.title + " = " +
                          (IsText(item) ? setting.text : setting.value) + " [" +
                          item.FormatValue() + "]");
            pass = false;
        });
    map.LogRemaining();
    if (compared == 0) {
        Globals().Log("No settings compared");
        pass = false;
    }
    if (unreadable > 0) {
        pass = false;
    }
    if (stale) {
        pass = false;
    }
    Globals().Log(std::string("Done: ") + (pass ? "PASS" : "FAIL") + "\n\n");
    return pass;
}

}  // namespace qx::quexkit2
