// Saving an item list's settings to a clone file: the header, a ":SET" or
// ":COMPARE" line per cloned item, and the save request that waits until
// the module's values have settled before the file is written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/replace_file.h"
#include "toolkit/link/bounded_wait.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

class CloneCompare;
class CloneContext;
class CloneRun;
class Datum;

class CloneSave {
  public:
    CloneSave(CloneContext& context, const CloneRun& run, const CloneCompare& compare)
        : context_(context), run_(run), compare_(compare) {}
    CloneSave(const CloneSave&) = delete;
    CloneSave& operator=(const CloneSave&) = delete;

    // How long a save waits for the module's values to settle, counted
    // once no clone loads (the bound Quexkit2's own save has always had);
    // a compare's request waits as long.
    // Then the file holds what the module has sent, said as such; when
    // nothing came from the module since the request, no file is written.
    static constexpr std::uint64_t kSettleBoundMs = 20000;
    // While a value it would write has not come, the save asks again: from
    // this long after it began waiting (every scheduled request has had its
    // turn, the slowest come every 5 s), the scheduled frames that ask the
    // target for a lacking value go out again, this many at each step (a
    // refresh, every 500 ms); nothing else does.
    static constexpr std::uint64_t kAskAgainAfterMs = 5000;
    static constexpr std::size_t kAskAgainPerStep = 20;

    // Asks for the file and arms the request, refused while a compare runs
    // or a clone loads.
    void OnSaveRequested();
    // A refresh's step at `now`: writes the requested file once the values
    // have settled, or once the wait for them has run out.
    void Serve(std::uint64_t now);

    // A save whose file the program writes itself, to a path it has chosen:
    // it waits as the QCF save does (the same line, Stop Cloning cancels
    // it), and also until every setting to be saved has a value, for at
    // most `bound_ms`. Then `write` runs with the path, whatever it still
    // lacks; but when nothing at all came from the module since the
    // request, `nothing_heard` runs instead and no file is written.
    struct OwnWrite {
        std::function<void(const std::string& path)> write;
        std::function<void(const std::string& path)> nothing_heard;
    };
    void RequestOwnSave(const std::string& path, OwnWrite own, std::uint64_t bound_ms);
    // The descriptions of the settings the last written body had no value
    // for ("N/D" in the file).
    const std::vector<std::string>& unvalued() const { return unvalued_; }
    // Writes a clone file now (temporary file beside it, then renamed):
    // the header when `header` (Quexkit2 writes none), the line that keeps
    // the file Windows-1252, the body. "CloneFile Saved" with the path once
    // it is in place; otherwise an error line with the reason.
    qx::platform::FileWrite WriteFile(const std::string& path, bool header = true);
    void WriteHeader(std::ostream& out) const;

    // Says that the save waits, once (and again after RearmWaitLine: a
    // clone has emptied the log).
    void LogWait();
    void RearmWaitLine() { wait_logged_ = false; }

    std::uint8_t request() const { return request_; }

    // Stop Cloning's share: a waiting save is cancelled.
    void Cancel();
    // The program closes: a save still waiting is reported as not saved.
    void OnClosing();

  private:
    void RecordItem(Datum* item, std::ostream& out);
    // Whether the item is one a clone file holds.
    static bool Saved(Datum* item);
    // Every item a clone file would hold has a value from the module; the
    // DGNs the lacking values come on are added to `lacking`.
    bool AllValued(Datum* item, std::set<std::uint32_t>& lacking) const;
    void WriteBody(std::ostream& out);
    // Sends the next few scheduled frames that ask for a DGN of `lacking`
    // again, once the wait has lasted kAskAgainAfterMs.
    void AskAgain(std::uint64_t now, const std::set<std::uint32_t>& lacking);
    void LogSaved(const std::string& path);

    CloneContext& context_;
    const CloneRun& run_;
    const CloneCompare& compare_;
    std::map<std::string, std::string> written_;
    std::vector<std::string> unvalued_;      // settings of the last write that had no value
    std::set<const Datum*> unvalued_items_;  // the same, once each however often placed
    std::uint8_t request_ = 0;
    std::string output_path_;
    bool wait_logged_ = false;
    QXMasterParser::Mark mark_;
    std::optional<OwnWrite> own_;
    BoundedWait settle_wait_{kSettleBoundMs};
    // Runs from the first step that lacks a value: once it has run out, the
    // lacking values are asked for again.
    BoundedWait ask_again_{kAskAgainAfterMs};
    std::size_t ask_cursor_ = 0;
};

}  // namespace qx::toolkit
