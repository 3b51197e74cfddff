// The script language's reference card, for the quick-script editor: one
// help entry per command and tag (its form line, then a short
// explanation), and the command templates of the editor's Insert menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx::hub {

struct ScriptHelpEntry {
    const char* keyword;  // upper case; searched for in a line
    const char* helpText;
};

// The 69 entries in lookup order: a keyword that begins with a shorter one
// stands before it, so the longer one is found first.
const std::vector<ScriptHelpEntry>& ScriptHelp();

// The first entry whose keyword occurs anywhere in the line (upper-cased,
// at most 254 characters read), or null.
const ScriptHelpEntry* FindScriptHelp(std::string_view line);

struct ScriptTemplate {
    const char* submenu;
    const char* item;
    int command;
    const char* text;  // inserted at the caret
};

// The Insert menu's items, submenu by submenu, in menu order.
const std::vector<ScriptTemplate>& ScriptTemplates();

}  // namespace qx::hub
