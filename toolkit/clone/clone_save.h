// Saving an item list's settings to a clone file: the header, a ":SET" or
// ":COMPARE" line per cloned item, and the save request that waits until
// the module's values have settled before the file is written.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>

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

    // Asks for the file and arms the request, refused while a compare runs
    // or a clone loads.
    void OnSaveRequested();
    // Writes the requested file once the values have settled.
    void Serve();
    // Writes a clone file now (temporary file beside it, then renamed).
    bool WriteFile(const std::string& path);
    void WriteHeader(std::ostream& out) const;
    void WriteSettings(std::ostream& out);

    // Says that the save waits, once (and again after RearmWaitLine: a
    // clone has emptied the log).
    void LogWait();
    void RearmWaitLine() { wait_logged_ = false; }

    std::uint8_t request() const { return request_; }
    void set_request(std::uint8_t request) { request_ = request; }
    const std::string& output_path() const { return output_path_; }
    void set_output_path(const std::string& path) { output_path_ = path; }

    // Stop Cloning's share: a waiting save is cancelled.
    void Cancel();
    // The program closes: a save still waiting is reported as not saved.
    void OnClosing();

  private:
    void RecordItem(Datum* item, std::ostream& out);
    void WriteBody(std::ostream& out);
    void LogSaved();

    CloneContext& context_;
    const CloneRun& run_;
    const CloneCompare& compare_;
    std::map<std::string, std::string> written_;
    std::set<const Datum*> unvalued_;  // settings of the last write that had no value
    std::uint8_t request_ = 0;
    std::string output_path_;
    bool wait_logged_ = false;
    QXMasterParser::Mark mark_;
};

}  // namespace qx::toolkit
