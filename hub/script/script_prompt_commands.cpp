// The commands that ask the technician or set the run's parameters:
// ASKFORPARAMS, CLEARPARAMS, SETPARAMS and MENU.
#include "hub/script/script_engine.h"

namespace qx::hub {

using script::ToUpper;
using script::Trim;

void ScriptEngine::CmdAskForParams(std::string_view, int) {
    // The timer steps no line while the dialog is open.
    const bool wasRunning = runFlag_;
    runFlag_ = false;
    std::optional<std::string> text = ui_.AskForParams(state_.params);
    if (text) {
        state_.params = ToUpper(*text);
    }
    runFlag_ = wasRunning;
}

void ScriptEngine::CmdClearParams(std::string_view, int) {
    state_.params.clear();
}

void ScriptEngine::CmdSetParams(std::string_view rest, int) {
    state_.params = ToUpper(Trim(rest));
}

void ScriptEngine::CmdMenu(std::string_view rest, int) {
    const bool wasRunning = runFlag_;
    runFlag_ = false;
    std::optional<std::string> token = ui_.ChooseMenu(std::string(rest));
    if (token) {
        state_.params += " " + *token;
    }
    state_.params = ToUpper(state_.params);
    runFlag_ = wasRunning;
}

}  // namespace qx::hub
