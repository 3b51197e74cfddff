// The commands on files, programs and the log: EXECUTE, CLEARLOG, DICTIONARY
// and SAVE.
#include "hub/script/script_engine.h"

namespace qx::hub {

using script::ExtractBetween;
using script::TrimLeft;

// The program is the text between the first two quotes, and the parameters are the left-trimmed
// rest after the second quote. With no closing quote the parameters stay empty. For example,
// EXECUTE "a.exe" -x gives a.exe and -x.
void ScriptEngine::CmdExecute(std::string_view rest, int) {
    const std::string program = ExtractBetween(rest, '"', '"');
    std::string parameters;
    if (const std::size_t open = rest.find('"'); open != std::string_view::npos) {
        if (const std::size_t close = rest.find('"', open + 1); close != std::string_view::npos) {
            parameters = std::string(TrimLeft(rest.substr(close + 1)));
        }
    }
    Status("Executing " + program + " " + parameters);
    std::string error;
    if (program.empty()) {
        logSink_.AppendLine("ERROR: No program to execute in" + std::string(rest));
    } else if (host_.Execute(program, parameters, &error)) {
        logSink_.AppendLine("Started " + program + " " + parameters);
    } else {
        logSink_.AppendLine("ERROR: Could not start " + program + ": " + error);
    }
}

void ScriptEngine::CmdClearLog(std::string_view, int) {
    // The log is left holding one empty line rather than none, and its character count restarts at
    // 0.
    log_.assign(1, std::string());
    logChars_ = 0;
    ui_.LogChanged(0);
}

void ScriptEngine::CmdDictionary(std::string_view rest, int) {
    language_.LoadDictionary(rest);
}

void ScriptEngine::CmdSave(std::string_view rest, int) {
    const std::string_view text = TrimLeft(rest);
    // A bare SAVE asks for a file name; otherwise the tags in the given name are expanded first.
    if (text.empty()) {
        SaveLogButton();
    } else {
        SaveLog(language_.ExpandTags(text));
    }
}

}  // namespace qx::hub
