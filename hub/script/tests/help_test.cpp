/*
 * Checks the static script help table and the insert-template table that is built on it. The first
 * test pins the order of the entries and the first line of each help text. The second checks which
 * entry FindScriptHelp picks for a line of script. The third pins a few wordings and the two kinds
 * of line joins. The last checks that the 75 menu templates have distinct commands, that some of
 * them carry their own text, and that every other template inserts the form line of its keyword's
 * help entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "hub/script/script_help.h"

namespace qx::hub {

namespace {

// In this order each longer keyword comes before the shorter keyword it starts with: ONESHOTGO
// before ONESHOT, RESETDEVICELIST before RESET, UPDATEMAX before UPDATE, ZEROCOUNTER before ZERO.
// The lookup cases below depend on that order.
TEST(ScriptHelp, EntriesInLookupOrderWithTheirFormLines) {
    struct Row {
        const char* keyword;
        const char* form;
    };
    // The special variables use their bracketed form as the form line. The "[TARGET]" row keeps
    // its brackets as the keyword, and the plain "TARGET" row has a sentence where the form line
    // would be.
    const Row rows[] = {
        {"CMD", "CMD hdgn h1 h2 ...."},
        {"ABORT", "ABORT \"user message\""},
        {"ASKFORPARAMS", "ASKFORPARAMS"},
        {"BUTTON", "BUTTON \"legend\" {command}"},
        {"CLEARLOG", "CLEARLOG"},
        {"CLEARPARAMS", "CLEARPARAMS"},
        {"CONSTANT", "CONSTANT variable \"value\""},
        {"COUNTER", "COUNTER variable"},
        {"DEFINE", "DEFINE variable hdgn:hinst:hsecinst [DatumExpression *dmult +doffset]"},
        {"DICTIONARY", "DICTIONARY filename"},
        {"EXECUTE", "EXECUTE \"filename\" cmdline_parameters"},
        {"FINDFIRSTTARGET", "FINDFIRSTTARGET"},
        {"FINDNEXTTARGET", "FINDNEXTTARGET"},
        {"FORMAT", "FORMAT variable \"format\""},
        {"FORMULA", "FORMULA variable {expression_in_rpn}"},
        {"GOTO", "GOTO executionpoint"},
        {"GRAPHADVANCE", "GRAPHADVANCE"},
        {"GRAPHITEM", "GRAPHITEM variable dmin dmax"},
        {"GRAPHSTART", "GRAPHSTART d_xdimension d_ydimension"},
        {"IDLE", "IDLE"},
        {"INCREMENT", "INCREMENT variable"},
        {"LOOP", "LOOP"},
        {"MAKEVISIBLE", "MAKEVISIBLE variable"},
        {"MENU", "MENU token \"displaystring\" token \"displaystring\" ... "},
        {"MONITOR",
         "MONITOR variable hdgn:hinst:hsecinst [DatumExpression *dmult +doffset] $format$ "
         "\"Title\""},
        {"ONESHOTGO", "ONESHOTGO [dsecs] {GOTO executionpoint}"},
        {"ONESHOT", "ONESHOT   [dsecs] {command}"},
        {"ONEVENTGO", "ONEVENTGO eventname [variable == value] {GOTO executionpoint} SUSPENDED"},
        {"ONEVENT", "ONEVENT eventname [variable == value] {command} SUSPENDED"},
        {"ONTIMERGO", "ONTIMERGO eventname [dsecs] {GOTO executionpoint} SUSPENDED"},
        {"ONTIMER", "ONTIMER eventname [dsecs] {command} SUSPENDED"},
        {"PAUSE", "PAUSE"},
        {"PRIORITY", "PRIORITY d"},
        {"REQUEST", "REQUEST hdgn"},
        {"RESETDEVICELIST", "RESETDEVICELIST"},
        {"RESET", "RESET variable"},
        {"RESUME", "RESUME eventname"},
        {"SAVE", "SAVE filename"},
        {"SETPARAMS", "SETPARAMS token1 token2 ..."},
        {"SIMRX", "SIMRX haddr hdgn h1 h2 h3 h4 ...."},
        {"SOURCE", "SOURCE haddr"},
        {"SUSPEND", "SUSPEND eventname"},
        {"TRIGGER", "TRIGGER eventname"},
        {"UPDATEMAX", "UPDATEMAX variable"},
        {"UPDATEMEAN", "UPDATEMEAN variable"},
        {"UPDATEMIN", "UPDATEMIN variable"},
        {"UPDATESUM", "UPDATESUM variable"},
        {"UPDATE", "UPDATE variable"},
        {"WAIT", "WAIT dsecs"},
        {"ZEROCOUNTER", "ZEROCOUNTER variable"},
        {"ZEROTIMER", "ZEROTIMER"},
        {"ZERO", "ZERO variable"},
        {"DATETIME", "[DATETIME]"},
        {"MINVERSION", "[MINVERSION]"},
        {"MSTIMER", "[MSTIMER]"},
        {"QXVERSION", "[QXVERSION]"},
        {"PARAMS", "[PARAMS]"},
        {"[TARGET]", "[TARGET]"},
        {"TARGETFOUND", "[TARGETFOUND]"},
        {"TARGETMAKE", "[TARGETMAKE]"},
        {"TARGETMODEL", "[TARGETMODEL]"},
        {"TARGETSERNUM", "[TARGETSERNUM]"},
        {"TARGETIDNUM", "[TARGETIDNUM]"},
        {"TARGET",
         "TARGET sets the target device to the indicated source address, or by the make/model."},
        {"TIMER", "[TIMER]"},
        {"IF", "IF [ variable == value] {command}"},
        {"MAKE", "MAKE [variable == value] BYSENDING hdgn h1 h2 ... "},
        {"SETCURTIME", "SETCURTIME"},
        {"SEND", "SEND hdgn h1 h2 h3 h4 ... "},
    };
    // The sizes are checked with ASSERT, so the indexed loop below stops at once instead of
    // reading past either table when the counts differ.
    ASSERT_EQ(ScriptHelp().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string text = ScriptHelp()[i].helpText;
        EXPECT_EQ(std::string(ScriptHelp()[i].keyword), rows[i].keyword) << i;
        // The form line is the text up to the first CR or LF, so both join orders cut at the same
        // place. When the text has neither, find_first_of returns npos and substr keeps the whole
        // text.
        EXPECT_EQ(text.substr(0, text.find_first_of("\r\n")), rows[i].form) << rows[i].keyword;
        EXPECT_NE(text.back(), '\n') << rows[i].keyword;
    }
}

// A case with a null keyword expects no entry at all, and the test then checks the pointer instead
// of the keyword.
TEST(ScriptHelp, LookupTakesTheFirstKeywordInTheLine) {
    struct Case {
        const char* line;
        const char* keyword;  // null: no help
    };
    // The expectations match a lookup that returns the earliest table entry occurring anywhere in
    // the line, with case ignored. GOTO comes before ONESHOTGO in the table and TARGETFOUND before
    // IF, so those lines give GOTO and TARGETFOUND rather than their leading word.
    const Case cases[] = {
        {"updatemean mean_volts", "UPDATEMEAN"},
        {"UPDATE x", "UPDATE"},
        {"RESETDEVICELIST", "RESETDEVICELIST"},
        {"reset x", "RESET"},
        {"IF [TARGETFOUND] {\"yes}", "TARGETFOUND"},
        {"IF [x == 1] {\"yes}", "IF"},
        {"send 1fedb 01", "SEND"},
        {"  : nothing here", nullptr},
        {"ONESHOTGO [5] {GOTO A}", "GOTO"},
    };
    for (const Case& c : cases) {
        const ScriptHelpEntry* entry = FindScriptHelp(c.line);
        if (c.keyword == nullptr) {
            EXPECT_EQ(entry, nullptr) << c.line;
        } else {
            ASSERT_NE(entry, nullptr) << c.line;
            EXPECT_STREQ(entry->keyword, c.keyword) << c.line;
        }
    }
    // Only the first 254 characters of a line are searched.
    EXPECT_EQ(FindScriptHelp(std::string(254, ' ') + "SEND"), nullptr);
}

TEST(ScriptHelp, TextsMatchWhatTheCommandsDo) {
    // An unknown keyword gives an empty string, so a missing entry makes the find checks below
    // fail instead of crashing.
    auto text = [](const char* keyword) {
        for (const ScriptHelpEntry& entry : ScriptHelp()) {
            if (std::string(entry.keyword) == keyword) {
                return std::string(entry.helpText);
            }
        }
        return std::string();
    };
    // An event re-arms when its test turns false; MAKE resends only on the
    // node's evidence that its frame did not arrive, never each second.
    EXPECT_EQ(text("ONEVENT").find("RESET command is required"), std::string::npos);
    // The sentence must appear with an LF-CR join on both sides, not only as words somewhere in
    // the text.
    EXPECT_NE(text("MAKE").find("\n\rResends the message only when the node shows it did not "
                                "arrive\n\r"),
              std::string::npos);
    // Buttons and formulas take their command and expression between braces.
    EXPECT_EQ(text("BUTTON").rfind("BUTTON \"legend\" {command}", 0), 0u);
    // rfind with position 0 is a starts-with test, so the braces have to be part of the form line
    // itself.
    EXPECT_EQ(text("FORMULA").rfind("FORMULA variable {expression_in_rpn}", 0), 0u);
    // Joins: carriage return and line feed here, line feed and carriage return elsewhere.
    EXPECT_NE(text("DICTIONARY").find("\r\n"), std::string::npos);
    EXPECT_NE(text("BUTTON").find("\n\r"), std::string::npos);
    // A one-line entry has no join at all, so the whole text is the form line.
    EXPECT_EQ(text("INCREMENT"), "INCREMENT variable");
}

TEST(ScriptTemplates, EveryInsertItemHasItsText) {
    const auto& templates = ScriptTemplates();
    // Together with the set size of 75 below, this shows that no two templates share a command
    // number.
    ASSERT_EQ(templates.size(), 75u);
    std::set<int> commands;
    for (const ScriptTemplate& item : templates) {
        commands.insert(item.command);
        EXPECT_NE(std::string(item.text), "") << item.item;
    }
    EXPECT_EQ(commands.size(), 75u);
    struct Case {
        int command;
        const char* text;
    };
    // These items insert text of their own rather than a help form line. Examples are the two
    // quote inserters that begin with an LF-CR join, the execution-point label, and the TARGET and
    // RESET variants.
    const Case cases[] = {
        {32861, "ONEVENTGO eventname [tag == value] {GOTO executionpoint} SUSPENDED"},
        {32866, "RESET eventname"},
        {32812, "TARGET \"substring\""},
        {32816, "TARGET [variable]"},
        {32856, "\n\r\""},
        {32857, "\n\r'"},
        {32852, "RESET variable_or_event"},
        {32807, "CMD hdgn h1 h2 h3 h4 ... "},
        {32870, "ONESHOT   [dsecs] {command}"},
        {32897, "[TARGET]"},
        {32886, "[PARAMS]"},
        {32834, "MAKE [variable == value] BYSENDING hdgn h1 h2 ... "},
        {32813, "TARGET haddr"},
        {32844, "@executionpoint"},
    };
    for (const Case& c : cases) {
        bool found = false;
        // Every template with the command is checked. Since the commands are unique, at most one
        // of them matches.
        for (const ScriptTemplate& item : templates) {
            if (item.command == c.command) {
                EXPECT_STREQ(item.text, c.text) << c.command;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.command;
    }
    // Every other item inserts the form line of its keyword's help entry.
    std::set<int> ownTexts;
    for (const Case& c : cases) {
        ownTexts.insert(c.command);
    }
    for (const ScriptTemplate& item : templates) {
        if (ownTexts.count(item.command) != 0) {
            continue;
        }
        // The keyword is the item name up to its first space. A name without a space stays whole,
        // because find gives npos.
        std::string keyword(item.item);
        keyword = keyword.substr(0, keyword.find(' '));
        // In the Special Variables submenu, an item named TARGET stands for the tag, so it is
        // matched to the "[TARGET]" entry and not to the TARGET command.
        if (std::string(item.submenu) == "Special Variables" && keyword == "TARGET") {
            keyword = "[TARGET]";
        }
        const ScriptHelpEntry* entry = nullptr;
        // When several help entries match the keyword, the loop keeps the last one.
        for (const ScriptHelpEntry& candidate : ScriptHelp()) {
            if (keyword == candidate.keyword) {
                entry = &candidate;
            }
        }
        ASSERT_NE(entry, nullptr) << item.item;
        const std::string help(entry->helpText);
        // The form line ends at whichever join comes first. A join that is missing gives npos, so
        // min picks the other one, and when both are missing the whole text is kept.
        const std::string form = help.substr(0, std::min(help.find("\n\r"), help.find("\r\n")));
        EXPECT_EQ(item.text, form) << item.submenu << " / " << item.item;
    }
    // The first and last submenus fix both ends of the menu order.
    EXPECT_STREQ(templates.front().submenu, "Math Commands");
    EXPECT_STREQ(templates.back().submenu, "Special Variables");
}

}  // namespace

}  // namespace qx::hub
