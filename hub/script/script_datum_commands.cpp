// The commands that define a script's variables and work on their values:
// MONITOR, DEFINE, FORMULA, CONSTANT, BUTTON, COUNTER, the UPDATEs, INCREMENT,
// ZERO, RESET, FORMAT and MAKEVISIBLE.
#include "hub/script/script_engine.h"

namespace qx::hub {

using script::ExtractBetween;
using script::TakeWord;
using script::ToUpper;

// Each collected problem becomes its own log line, in the order it was found; an empty vector logs
// nothing.
void ScriptEngine::LogProblems(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
        logSink_.AppendLine(problem);
    }
}

// The definition keeps the keyword followed by rest exactly as given, leading space included, so
// it reads back as "DEFINE X ...". Visibility is read before datum is moved into the list, because
// the pointer is empty after the move.
void ScriptEngine::AddVariable(std::string_view keyword, std::string_view rest,
                               std::shared_ptr<RVCDatum> datum) {
    datum->definition = std::string(keyword) + std::string(rest);
    const bool visible = datum->visible;
    using Defined = DatumList::Access::Defined;
    const Defined defined = variables_.Lock().Define(std::move(datum));
    // A replaced variable's row may have come or gone with its visibility.
    if ((defined == Defined::Added && visible) || defined == Defined::Replaced) {
        // A hidden new variable adds no row, so it leaves the table as it is.
        refreshAll_ = true;
    }
}

// The name is the first word of rest, upper-cased. The operation runs with the lock held and gets
// the locked list, so it can read other variables. The unknown-name error is written after the
// block ends, once the lock is released.
template <class Operation>
void ScriptEngine::OnDatum(std::string_view rest, Operation operation) {
    const std::string name = Name(rest);
    bool found = false;
    {
        auto vars = variables_.Lock();
        if (RVCDatum* datum = vars.FindDatum(name)) {
            operation(*datum, vars);
            found = true;
        }
    }
    if (!found) {
        logSink_.AppendLine("ERROR: Datum [" + name + "] not recognized");
    }
}

void ScriptEngine::CmdMonitor(std::string_view rest, int) {
    std::vector<std::string> problems;
    // MONITOR and DEFINE build the same kind of variable and differ only in the flag passed
    // second. Problems found while it is built are logged after it is stored.
    AddVariable("MONITOR", rest, std::make_shared<RVCDatumMonitor>(rest, true, &problems));
    LogProblems(problems);
}

void ScriptEngine::CmdDefine(std::string_view rest, int) {
    std::vector<std::string> problems;
    AddVariable("DEFINE", rest, std::make_shared<RVCDatumMonitor>(rest, false, &problems));
    LogProblems(problems);
}

void ScriptEngine::CmdFormula(std::string_view rest, int) {
    AddVariable("FORMULA", rest, std::make_shared<RVCDatumFormula>(rest));
}

namespace {

// An UPDATE of a formula: its problem is logged once its lock is let go.
template <class Update>
auto FormulaUpdate(std::string& line, Update update) {
    // line is captured by reference and must outlive the lambda, as UpdateDatum's own local does.
    // A variable that is no formula leaves line untouched, so it stays empty.
    return [&line, update](RVCDatum& d, const DatumLookup& vars) {
        (d.*update)(vars);
        if (auto* formula = dynamic_cast<RVCDatumFormula*>(&d)) {
            line = formula->TakeProblemLine();
        }
    };
}

}  // namespace

// The UPDATE commands differ only in which member is called on the named variable. A line is
// logged only when a formula left a problem.
void ScriptEngine::UpdateDatum(std::string_view rest,
                               void (RVCDatum::*update)(const DatumLookup&)) {
    std::string line;
    OnDatum(rest, FormulaUpdate(line, update));
    if (!line.empty()) {
        logSink_.AppendLine(line);
    }
}

void ScriptEngine::CmdUpdate(std::string_view rest, int) {
    UpdateDatum(rest, &RVCDatum::Update);
}
void ScriptEngine::CmdUpdateMin(std::string_view rest, int) {
    UpdateDatum(rest, &RVCDatum::UpdateMin);
}
void ScriptEngine::CmdUpdateMax(std::string_view rest, int) {
    UpdateDatum(rest, &RVCDatum::UpdateMax);
}
void ScriptEngine::CmdUpdateMean(std::string_view rest, int) {
    UpdateDatum(rest, &RVCDatum::UpdateMean);
}
void ScriptEngine::CmdUpdateSum(std::string_view rest, int) {
    UpdateDatum(rest, &RVCDatum::UpdateSum);
}
void ScriptEngine::CmdIncrement(std::string_view rest, int) {
    OnDatum(rest, [](RVCDatum& d, const DatumLookup&) { d.Increment(); });
}
void ScriptEngine::CmdZero(std::string_view rest, int) {
    OnDatum(rest, [](RVCDatum& d, const DatumLookup&) { d.Zero(); });
}

// Unlike OnDatum, an unknown name logs nothing here. If EventOrLog finds an item for rest, its
// lastResult goes to 0, so a test event fires again the next time its test is true, and a fired
// one-shot counts toward firing again.
void ScriptEngine::CmdReset(std::string_view rest, int) {
    const std::string name = Name(rest);
    {
        auto vars = variables_.Lock();
        if (RVCDatum* datum = vars.FindDatum(name)) {
            datum->Reset();
        }
    }
    if (EventItem* item = EventOrLog(rest)) {
        item->lastResult = 0;
    }
}

void ScriptEngine::CmdFormat(std::string_view rest, int) {
    const std::string name = Name(rest);
    const std::string format = ExtractBetween(rest, '"', '"');
    std::vector<std::string> problems;
    bool found = false;
    {
        auto vars = variables_.Lock();
        RVCDatum* datum = vars.FindDatum(name);
        if (datum != nullptr && !format.empty()) {
            found = true;
            const std::string upper = ToUpper(format);
            // The check runs on the upper-cased text, so "%5.1f" passes and "%d" is reported. The
            // text is handed to SetFormatText either way, and both problems can be logged for one
            // FORMAT.
            if (upper.front() == '%' && upper.find('F') == std::string::npos) {
                problems.push_back("ERROR: Format [" + upper + "] has no f character");
            }
            std::string problem;
            if (!datum->SetFormatText(upper, &problem)) {
                problems.push_back(problem);
            }
            // The row is marked for redrawing even when SetFormatText refused the format.
            datum->changed = true;
        }
    }
    // An empty format counts as not found, just as an unknown name does.
    if (!found) {
        logSink_.AppendLine("ERROR: Cannot format Datum [" + name + "] as [" + format + "]");
    }
    LogProblems(problems);
}

// An existing name only gets a new title, the text between the first pair of quotes after the
// name. Only a name not yet defined creates a constant, and AddVariable takes the lock itself
// after this block has released it.
void ScriptEngine::CmdConstant(std::string_view rest, int) {
    const std::string name = Name(rest);
    {
        auto vars = variables_.Lock();
        if (RVCDatum* datum = vars.FindDatum(name)) {
            std::string_view value = rest;
            TakeWord(value);
            datum->title = ExtractBetween(value, '"', '"');
            datum->changed = true;
            return;
        }
    }
    AddVariable("CONSTANT", rest, std::make_shared<RVCDatumConstant>(rest));
}

// The braced command is only checked here; the button is added even when its brace is unclosed.
void ScriptEngine::CmdButton(std::string_view rest, int) {
    bool unclosed = false;
    script::ExtractBraced(rest, &unclosed);
    if (unclosed) {
        logSink_.AppendLine("ERROR: No closing brace for the command of BUTTON" +
                            std::string(rest) + ": it runs nothing");
    }
    AddVariable("BUTTON", rest, std::make_shared<RVCDatumButton>(rest));
}

void ScriptEngine::CmdMakeVisible(std::string_view rest, int) {
    OnDatum(rest, [](RVCDatum& d, const DatumLookup&) { d.visible = true; });
    // The full refresh is asked for even when the name was not found.
    refreshAll_ = true;
}

void ScriptEngine::CmdCounter(std::string_view rest, int) {
    AddVariable("COUNTER", rest, std::make_shared<RVCDatumInteger>(rest));
}

}  // namespace qx::hub
