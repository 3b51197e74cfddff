// The dictionaries of standard RV-C data items: the main dictionary of
// 1,367 rows (with their command twins), the generator auto-start criterion
// dictionary merged into it, and their shared lookup by name.
#pragma once

#include <memory>
#include <string>

#include "caldrin/dictionary/dictionary.h"
#include "caldrin/dictionary/row_tables.h"
#include "toolkit/framework/tool_globals.h"

namespace qx::caldrin {

// Looks a name up with every blank replaced by "_", and titles the item with
// the name as asked (blanks kept) and its instance text.
class NamedLookupDictionary : public Dictionary {
  public:
    std::unique_ptr<qx::toolkit::Datum> Lookup(const std::string& name,
                                               InstancePattern pattern) override;
};

class MainDictionary : public NamedLookupDictionary {
  public:
    // Needs the dictionary formatters (StartDictionaryFormatters) and the
    // framework's records.
    MainDictionary();
};

class PropAGSDictionary : public NamedLookupDictionary {
  public:
    PropAGSDictionary();
};

// Adds one row of a row table, with its own formatter, to `dictionary`.
void AddRow(Dictionary& dictionary, const dict::MainRow& row);

// The tool application's dictionary step: starts the dictionary formatters
// from the globals' shared formatters, builds the main dictionary and
// attaches it to the globals' hub connection. The caller keeps it for the
// run.
std::unique_ptr<MainDictionary> InstallMainDictionary(qx::toolkit::ToolGlobals& globals);
std::unique_ptr<PropAGSDictionary> MakePropAGSDictionary();

}  // namespace qx::caldrin
