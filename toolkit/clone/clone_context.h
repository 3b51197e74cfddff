// What the clone run, the save, the compare and the definition dump share:
// the list whose items they handle, the host's windows, the program's tag
// and version, the busy control, the clone input file and the name map
// that matches a file's names with the items. Like the list, all of it
// runs on the window thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prompts.h"
#include "platform/text_lines.h"
#include "rvc/text_helpers.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

class Datum;
class ItemList;
class ItemListHost;

// A clone file format besides QCF that a list runs through its staged
// clone: it reads each stage from the open file and does the compare that
// ends the clone. Both are called with the model lock held.
class CloneFormat {
  public:
    virtual ~CloneFormat() = default;
    // Whether `path` is a file of this format.
    virtual bool Reads(const std::string& path) const = 0;
    // Arms the writes that the file gives for `stage`.
    virtual void LoadStage(const qx::platform::TextFile& in, int stage) = 0;
    // Compares the file with the items and logs the verdict. `fail`: the
    // module is known not to hold the file (its clone stamp is missing), so
    // whatever the lines say it fails.
    virtual void Compare(const qx::platform::TextFile& in, bool fail) = 0;
    // How many of the file's lines give a setting the list can take; a
    // clone of a file giving none sends nothing.
    virtual int SettingLines(const qx::platform::TextFile& in) const = 0;
    // A clone stopped short: names the file's settings the module does not
    // hold.
    virtual void NameNotHeld(const qx::platform::TextFile& /*in*/) {}
};

namespace clone_engine {

constexpr const char* kQcfFilter = "QCF Files (*.qcf)|*.qcf||";
// Real clone files hold a few hundred lines (about 30 kB); a file many
// times that size is no clone file, and reading it would hold the window.
constexpr std::uintmax_t kMaxCloneFileBytes = 1024 * 1024;
// A file with more lines than this that nothing can use is no clone file
// of this program: reading stops there rather than hold the window.
constexpr int kMaxUnusableLines = 200;

// A line as long as a page (a hand-edited file's) is cut to its first
// kLoggedLineMax characters: the log holds some 100,000, and the clone's own
// lines must stay in it.
inline constexpr std::size_t kLoggedLineMax = 1000;
void Log(std::string line);
// The wall clock as the clone header and stamp show it.
std::time_t Now();

// A file to write: a save dialog, which asks before an existing file is
// replaced.
qx::platform::FileRequest WriteFileRequest(const char* extension, const char* filter);
// An existing clone file to read, offering `initial`.
qx::platform::FileRequest ReadCloneFileRequest(const std::string& initial);

// The module's recent activity, as the master parser counts it (no
// parser: nothing heard, nothing changing).
bool NoUpdates();
bool Changes();
// Heard from and nothing changing: the values have settled.
bool Settled();
QXMasterParser::Mark MarkNow();
// Values heard since `mark` and since the last invalidation, judged on
// activity windows that all began after both: what the module says now.
bool FreshSince(const QXMasterParser::Mark& mark);

// Whether the value `item` holds, as it shows it (`shown`, its value text),
// is the file's `value`: a text byte for byte, a list entry in any letter
// case, a number when the held value shown at the file's precision reads
// as the file's number.
bool SameAsFile(const Datum& item, const std::string& value, const std::string& shown);

// A file's value as `item` takes it: blanks an editor left at the end of
// the line are no part of a list entry or a number (unless the entry
// itself ends in them), while a text keeps every blank the file holds.
std::string FileValue(const Datum& item, const std::string& value);
// Whether two lines' values of `item` load the same: blanks an editor left
// after a number or a choice, or another way of writing one number, make
// no other value. Texts are the same only byte for byte.
bool SameFileValues(const Datum& item, const std::string& a, const std::string& b);

// The line every program writes after its header (rvc::kEncodingLine).
inline constexpr std::string_view kEncodingLine = rvc::kEncodingLine;

}  // namespace clone_engine

class CloneContext {
  public:
    CloneContext(ItemList& list, qx::platform::FileChooser* files, qx::platform::Prompter* prompter,
                 ItemListHost* host)
        : list_(list), files_(files), prompter_(prompter), host_(host) {}

    ItemList& list() const { return list_; }
    qx::platform::FileChooser* files() const { return files_; }
    qx::platform::Prompter* prompter() const { return prompter_; }
    ItemListHost* host() const { return host_; }

    // The program tag and version written to and checked in clone headers.
    void SetProgram(const std::string& tag, const std::string& version);
    const std::string& program_tag() const { return program_tag_; }
    const std::string& program_version() const { return program_version_; }
    // Logs what a clone file's header says of the program that made it.
    void CheckCloneHeader(const qx::platform::TextFile& in) const;

    void SetBusyControl(int id) { busy_control_ = id; }
    void EnableBusy(bool enable) const;

    // The program is closing: a compare's waits end.
    bool closing() const { return closing_; }
    void set_closing() { closing_ = true; }

    // ---- the name map ----
    void AddNameAlias(const std::string& name_in_files, const std::string& title);
    // A name read from a file as the title it stands for.
    std::string Translate(const std::string& name) const;
    // Maps the titles of the list's editable and compare-only items (and of
    // their children: the selected ones, or with `all_children` every one).
    void BuildNameMap(bool all_children);
    // Maps every editable and compare-only item at any depth, whatever its
    // parents select now: what some configuration of the module could use.
    void BuildFullNameMap();
    std::multimap<std::string, Datum*>& name_map() { return name_map_; }
    // Whether `name` is the title some item of the last full map could
    // carry once the module reports another instance: one whose title
    // follows a setting's value (which the clone itself may write), under
    // any instance.
    bool FollowingTitle(const std::string& name) const;
    // A setting line of a clone file, after its keyword: the name before
    // its first "=" (translated) and the value after it. False, with a log
    // line, when it has no "=".
    struct Setting {
        std::string name;
        std::string value;
    };
    bool ReadSetting(const std::string& rest, Setting& setting, bool say = true) const;
    // The name map's titles, each once.
    std::vector<std::string> Titles() const;
    // A line the input file ends inside while the file carries this
    // program's own marker: every line of the program's files ends with a
    // line end, so the file was cut and the line's value may be cut too.
    bool CutLine(const qx::platform::TextLine& line) const { return line.unended && own_file_; }

    // Lines of the loaded file that the clone has named already (as not
    // used, or as not cloned), by their text after the keyword: the compare
    // that ends the clone names them no more. A new clone or a compare of
    // the technician's own forgets them.
    void NoteNamedByClone(const std::string& rest) { named_by_clone_.insert(rest); }
    bool NamedByClone(const std::string& rest) const { return named_by_clone_.count(rest) != 0; }
    // A line the clone refused (a value its setting cannot take): named
    // once by the clone, and it fails the compare that ends the clone.
    void NoteRefusedByClone(const std::string& rest) {
        named_by_clone_.insert(rest);
        refused_by_clone_.insert(rest);
    }
    bool RefusedByClone(const std::string& rest) const {
        return refused_by_clone_.count(rest) != 0;
    }
    bool AnyRefusedByClone() const { return !refused_by_clone_.empty(); }
    void ForgetNamedByClone() {
        named_by_clone_.clear();
        refused_by_clone_.clear();
    }

    // Drops every pending write of the list's items, saying each.
    void AbandonWrites() const;

    // ---- the clone input file ----
    // Files that `format` reads are cloned and compared by it; not owned.
    void SetCloneFormat(CloneFormat* format) { other_format_ = format; }
    CloneFormat* other_format() const { return other_format_; }
    // The other format reads the input file.
    bool OtherFormat() const;
    const std::string& input_path() const { return input_path_; }
    void set_input_path(const std::string& path) { input_path_ = path; }
    // The input file's lines, read whole when it was opened.
    const qx::platform::TextFile& input() const { return input_; }
    bool input_open() const { return input_open_; }
    // Reads the input file anew; false, with a log line, when it is not a
    // clone file or cannot be read.
    bool OpenInput();
    void CloseInput();

  private:
    void AddToNameMap(Datum* item, bool all_children);

    ItemList& list_;
    qx::platform::FileChooser* files_;
    qx::platform::Prompter* prompter_;
    ItemListHost* host_;
    std::string program_tag_ = "KV2200TOOL";
    std::string program_version_;
    int busy_control_ = -1;
    bool closing_ = false;
    std::multimap<std::string, Datum*> name_map_;
    // The titles, without their instance, of the items whose instance
    // follows a value (filled with the full map).
    std::set<std::string> following_;
    std::set<std::string> named_by_clone_;
    std::set<std::string> refused_by_clone_;
    std::map<std::string, std::string> alias_map_;
    CloneFormat* other_format_ = nullptr;
    qx::platform::TextFile input_;
    bool input_open_ = false;
    bool own_file_ = false;  // the input carries the programs' own marker line
    std::string input_path_;
};

}  // namespace qx::toolkit
