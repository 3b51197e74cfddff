// An item list's definition dump (the .tdef file: the tool's header lines,
// then every clonable item's definition lines in title order) and its stage
// summary (the titles of each clone stage).
#pragma once

#include <ostream>

namespace qx::toolkit {

class CloneContext;
class CloneRun;

class DefinitionDump {
  public:
    DefinitionDump(CloneContext& context, const CloneRun& run) : context_(context), run_(run) {}
    DefinitionDump(const DefinitionDump&) = delete;
    DefinitionDump& operator=(const DefinitionDump&) = delete;

    void WriteTdefFile(std::ostream& out);
    void WriteStageSummary(std::ostream& out);
    // The pop-up menu's commands 1033 and 1034: choose a file and write.
    void SaveTdefFile();
    void SaveStageSummaryFile();

  private:
    void SaveFile(const char* extension, const char* filter,
                  void (DefinitionDump::*writer)(std::ostream&), const char* done);

    CloneContext& context_;
    const CloneRun& run_;
};

}  // namespace qx::toolkit
