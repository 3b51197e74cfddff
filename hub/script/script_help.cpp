/*
 * Holds the script language's help texts and its insertable templates, each in a table built once
 * on first use. ScriptHelp pairs a keyword with its text, whose first line gives the syntax and
 * whose lines are split by "\n\r" or "\r\n". FindScriptHelp searches a line for those keywords and
 * returns the first entry, in table order, whose keyword it contains, so the table's order decides
 * which of two overlapping keywords wins. ScriptTemplates lists a category, a label, a number and
 * the text to insert for commands and special variables.
 */
#include "hub/script/script_help.h"

#include "hub/script/script_text.h"

namespace qx::hub {

// Returns the same vector on every call, so the pointers FindScriptHelp hands out point into it
// and stay valid for the rest of the program.
const std::vector<ScriptHelpEntry>& ScriptHelp() {
    // A function-local static is built on the first call only, and C++ makes that build
    // thread-safe. Longer keywords stand ahead of the shorter ones they contain: ONESHOTGO before
    // ONESHOT, ONEVENTGO before ONEVENT, ONTIMERGO before ONTIMER, the UPDATE forms before UPDATE,
    // ZEROCOUNTER and ZEROTIMER before ZERO, RESETDEVICELIST before RESET, MAKEVISIBLE before
    // MAKE, MSTIMER before TIMER, and the FIND and TARGET forms before TARGET. Swapping such a
    // pair would make lines with the longer keyword show the shorter one's help.
    static const std::vector<ScriptHelpEntry> entries = {
        {"CMD",
         "CMD hdgn h1 h2 ....\n\rSends the indicated message, as SEND does.\n\rXX in the DGN "
         "stands for the target's address."},
        {"ABORT", "ABORT \"user message\"\n\rWrites the message to the log and ends the script."},
        {"ASKFORPARAMS",
         "ASKFORPARAMS\n\rAsks the user for the PARAMS text.\n\rThe text is put in PARAMS in upper "
         "case."},
        {"BUTTON",
         "BUTTON \"legend\" {command}\n\rCreates a button in the Script box.\n\rOften used with a "
         "SEND command.\n\re.g. BUTTON \"Reset Clock\" {SEND 1FFFE FF FF FF FF 0C 00 FF FF}"},
        {"CLEARLOG", "CLEARLOG\n\rEmpties the script log."},
        {"CLEARPARAMS", "CLEARPARAMS\n\rEmpties the PARAMS variable."},
        {"CONSTANT",
         "CONSTANT variable \"value\"\n\rCreates a variable holding a fixed text, or changes its "
         "text."},
        {"COUNTER",
         "COUNTER variable\n\rCreates a numeric variable for counting.\n\re.g. COUNTER "
         "loopcounter\n\r\"Iteration number [loopcounter]\n\rINCREMENT loopcounter\n\rLOOP"},
        {"DEFINE",
         "DEFINE variable hdgn:hinst:hsecinst [DatumExpression *dmult +doffset]\n\rBegins parsing "
         "the data, putting the value in the indicated variable.\n\re.g. DEFINE house_voltage "
         "1FFFD:01 [W3 * 0.05]"},
        {"DICTIONARY",
         "DICTIONARY filename\r\nReads a script file, which must be limited to DEFINE, BUTTON, and "
         "MONITOR commands."},
        {"EXECUTE",
         "EXECUTE \"filename\" cmdline_parameters\r\nStarts a program with the given parameters, "
         "or opens a file with its program."},
        {"FINDFIRSTTARGET",
         "FINDFIRSTTARGET\r\nSets the TARGET to the device with the lowest address found on the "
         "network.\r\nIf no devices, TARGET is 0xFF (255)."},
        {"FINDNEXTTARGET",
         "FINDNEXTTARGET\r\nSets the TARGET to the device with the next highest address found on "
         "the network.\r\nIf no more devices, TARGET is 0xFF (255)."},
        {"FORMAT",
         "FORMAT variable \"format\"\r\nSets a variable to use a specific format.\r\ne.g.FORMAT "
         "amp_hours \"%6.1f\"\n\rUse ## notation for enumerated lists.\n\re.g. FORMAT "
         "switch_status \"#0=Off#1=On#DEFAULT=Error\"\n\rFor time, formats are S, SDEC, M, and "
         "MDEC\n\re.g. S formats 192 as 00:03:12, SDEC formats 192 as 00:03.20"},
        {"FORMULA",
         "FORMULA variable {expression_in_rpn}\r\nSets a variable to a calculated formula.\r\nNote "
         "that such variables are only calculated in response to an UPDATE command.\r\ne.g. "
         "FORMULA mean_volts {line1_volts line2_volts + }\n\rONTIMER [1] {UPDATEMEAN mean_volts}"},
        {"GOTO",
         "GOTO executionpoint\n\re.g.@LOOPSTART\n\r\"This will go on forever\n\rGOTO LOOPSTART"},
        {"GRAPHADVANCE",
         "GRAPHADVANCE\n\rPlots the graphed variables and moves the graph one step."},
        {"GRAPHITEM",
         "GRAPHITEM variable dmin dmax\n\rAdds a variable to the graph, drawn from dmin at the "
         "bottom to dmax at the top.\n\rAt most eight variables."},
        {"GRAPHSTART",
         "GRAPHSTART d_xdimension d_ydimension\n\rStarts displaying a graph.\n\re.g. GRAPHSTART "
         "100 80\n\rGRAPHITEM gen_battery 10.0 15.0\n\rONTIMER [5] {GRAPHADVANCE}"},
        {"IDLE", "IDLE\n\rStops the script but allows timers and other events to trigger."},
        {"INCREMENT", "INCREMENT variable"},
        {"LOOP", "LOOP\n\rStarts execution at the beginning and resets parsed values."},
        {"MAKEVISIBLE", "MAKEVISIBLE variable\n\rShows a DEFINEd variable in the script window."},
        {"MENU",
         "MENU token \"displaystring\" token \"displaystring\" ... \n\rCreates a menu for the "
         "user.  Results are put in the PARAMS variable."},
        {"MONITOR",
         "MONITOR variable hdgn:hinst:hsecinst [DatumExpression *dmult +doffset] $format$ "
         "\"Title\"\n\rBegins parsing the indicated data, displaying the values in the script "
         "window.\n\rFormats may be printf-style strings (always using floats), e.g $%12.1f "
         "VDC$\n\rOr enumerated lists, e.g. $#1=one#2=two#255=N/D#DEFAULT=other$\n\rOr time "
         "formats: $S$, $SDEC$, $M$, $MDEC$"},
        {"ONESHOTGO",
         "ONESHOTGO [dsecs] {GOTO executionpoint}\n\rJumps to the execution point once, after the "
         "given number of seconds.\n\rThe jump waits for an IDLE while the script is busy."},
        {"ONESHOT",
         "ONESHOT   [dsecs] {command}\n\rCreates a timer event that will only happen once.\n\rUse "
         "to put a time limit on a script or action.\n\rCommand cannot be GOTO."},
        {"ONEVENTGO",
         "ONEVENTGO eventname [variable == value] {GOTO executionpoint} SUSPENDED\n\rJumps to the "
         "execution point whenever the indicated test becomes true.\n\rThe jump waits for an IDLE "
         "while the script is busy."},
        {"ONEVENT",
         "ONEVENT eventname [variable == value] {command} SUSPENDED\n\rTriggers an action whenever "
         "the indicated test is satisfied.\n\rIt triggers again once the test has been false, or "
         "after a RESET command.\n\rThe SUSPENDED tag is optional, and keeps the event from "
         "triggering until a RESUME command is executed.\n\rCommand cannot be GOTO."},
        {"ONTIMERGO",
         "ONTIMERGO eventname [dsecs] {GOTO executionpoint} SUSPENDED\n\rJumps to the execution "
         "point every dsecs seconds.\n\rThe jump waits for an IDLE while the script is busy."},
        {"ONTIMER",
         "ONTIMER eventname [dsecs] {command} SUSPENDED\n\rRuns the command every dsecs "
         "seconds.\n\rCommand cannot be GOTO."},
        {"PAUSE", "PAUSE\n\rPauses execution until the user clicks the Continue button."},
        {"PRIORITY",
         "PRIORITY d\n\rSets the priority of the messages the script sends (hexadecimal, 0 to 7)."},
        {"REQUEST", "REQUEST hdgn\n\rRequests the indicated DGN from every node."},
        {"RESETDEVICELIST",
         "RESETDEVICELIST\n\rEmpties the hub's device list, which then fills again from the "
         "network."},
        {"RESET", "RESET variable\n\rSets variable to n/d, or allows an event to trigger again."},
        {"RESUME", "RESUME eventname\n\rLets a suspended event trigger again."},
        {"SAVE",
         "SAVE filename\n\rSaves the script log to the file.\n\rWithout a file name, asks for "
         "one."},
        {"SETPARAMS", "SETPARAMS token1 token2 ...\n\rSets the PARAMS variable (in upper case)."},
        {"SIMRX",
         "SIMRX haddr hdgn h1 h2 h3 h4 ....\n\rDelivers the message as if the indicated address "
         "had sent it.\n\rNothing is sent on the network."},
        {"SOURCE",
         "SOURCE haddr\n\rSets the source address of the messages the script sends.\n\rFF sends "
         "from Quexarion's own address."},
        {"SUSPEND", "SUSPEND eventname\n\rKeeps an event from triggering until a RESUME command."},
        {"TRIGGER",
         "TRIGGER eventname\n\rRuns the command of an ONEVENT or ONTIMER event at once."},
        {"UPDATEMAX",
         "UPDATEMAX variable\n\rRecalculates a FORMULA variable, keeping the highest result."},
        {"UPDATEMEAN",
         "UPDATEMEAN variable\n\rRecalculates a FORMULA variable, keeping the mean of its "
         "results."},
        {"UPDATEMIN",
         "UPDATEMIN variable\n\rRecalculates a FORMULA variable, keeping the lowest result."},
        {"UPDATESUM",
         "UPDATESUM variable\n\rRecalculates a FORMULA variable, adding up its results."},
        {"UPDATE", "UPDATE variable\n\rRecalculates a FORMULA variable."},
        {"WAIT", "WAIT dsecs\n\rWaits the number of seconds, or until Continue is clicked."},
        {"ZEROCOUNTER", "ZEROCOUNTER variable\n\rSets a COUNTER variable to 0."},
        {"ZEROTIMER", "ZEROTIMER\n\rRestarts the TIMER and MSTIMER tags from 0."},
        {"ZERO", "ZERO variable\n\rSets a variable to 0."},
        {"DATETIME",
         "[DATETIME]\n\rEquals the date/time.\n\re.g.\"  Starting Execution at [DATETIME]."},
        {"MINVERSION",
         "[MINVERSION]\n\rUsed to enforce a version requirement for Quexarion.\n\re.g..\"if "
         "[MINVERSION != 1.00.20] {\"Requires version 1.00.20.Current version is[QXVERSION]\"}"},
        {"MSTIMER",
         "[MSTIMER]\n\rSeconds since the script started or since ZEROTIMER, with milliseconds."},
        {"QXVERSION", "[QXVERSION]\n\rThe version of Quexarion."},
        {"PARAMS",
         "[PARAMS]\n\rShows the PARAMS variable.\n\rNote that [PARAMS == value] is true if any of "
         "the strings in the PARAM variable matches the value."},
        {"[TARGET]",
         "[TARGET]\n\rThe source address of the TARGET.\n\rNote that DGN values such as EFXX and "
         "17FXX are automatically evaluated with this address replacing the XX."},
        {"TARGETFOUND",
         "[TARGETFOUND]\n\rTrue if there is a target defined.\n\rUse [!TARGETFOUND] to test the "
         "contrary.\n\re.g.IF [!TARGETFOUND] {\"No target found.}"},
        {"TARGETMAKE",
         "[TARGETMAKE]\n\rThe MAKE from the PRODUCT_ID of the target.\n\rWhen used in an IF, is "
         "true if the string is contained in the MAKE field.\n\re.g. IF [TARGETMAKE == Quill] "
         "{\"There is quill somewhere!}"},
        {"TARGETMODEL",
         "[TARGETMODEL]\n\rThe MODEL from the PRODUCT_ID of the target.\n\rWhen used in an IF, is "
         "true if the string is contained in the MODEL field.\n\re.g. IF [TARGETMODEL == LXT] "
         "{\"This is a LXT product.}"},
        {"TARGETSERNUM", "[TARGETSERNUM]\n\rThe serial number from the PRODUCT_ID of the target."},
        {"TARGETIDNUM", "[TARGETIDNUM]\n\rThe id number from the PRODUCT_ID of the target."},
        {"TARGET",
         "TARGET sets the target device to the indicated source address, or by the "
         "make/model.\n\rAddress will be used to substitute for XX in commands such as SEND EFXX "
         "...."},
        {"TIMER", "[TIMER]\n\rSeconds since the script started or since ZEROTIMER."},
        {"IF",
         "IF [ variable == value] {command}\n\rAllows conditional execution.\n\rSupports != "
         "comparison.  Values may be numeric, N/D, or Err (Do not use quotes)."},
        {"MAKE",
         "MAKE [variable == value] BYSENDING hdgn h1 h2 ... \n\rSends the indicated message and "
         "waits until the variable matches the value.\n\rResends the message only when the node "
         "shows it did not arrive\n\re.g "
         "DEFINE hour 1FFFF [B5]\n\rMAKE [hour == 12] BYSENDING 1FFFE FF FF FF FF 0C FF FF FF"},
        {"SETCURTIME", "SETCURTIME\n\rSets the clock of every node to the computer's local time."},
        {"SEND",
         "SEND hdgn h1 h2 h3 h4 ... \n\rSends the indicated message.  Long messages are "
         "automatically handled by Quexarion."},
    };
    return entries;
}

// For example, "onevent low [v < 11] {x}" upper-cases to "ONEVENT LOW [V < 11] {X}". No entry
// ahead of ONEVENT occurs in it, and ONEVENTGO does not match, so the ONEVENT entry is returned.
const ScriptHelpEntry* FindScriptHelp(std::string_view line) {
    // Only the first 254 characters are searched, and a shorter line is taken whole. Upper-casing
    // lets lower-case script text match the upper-case keywords.
    const std::string upper = script::ToUpper(line.substr(0, 254));
    for (const ScriptHelpEntry& entry : ScriptHelp()) {
        // A keyword counts anywhere in the line, even inside another word or inside quoted log
        // text, not only as its first word. The keyword "[TARGET]" keeps its brackets, so it
        // matches only the tag written exactly so; a plain TARGET command falls to the later
        // TARGET entry.
        if (upper.find(entry.keyword) != std::string::npos) {
            return &entry;
        }
    }
    // Null when no keyword appears at all, as for an empty line.
    return nullptr;
}

// Returns the same static table on every call. Rows of one category are adjacent, in the order
// Math, Graphing, Event, Parameter, Targeting, Logging, Parsing, Program Flow, Counter, RVC Basics
// and Special Variables, so a reader walking the table meets each category as one run.
const std::vector<ScriptTemplate>& ScriptTemplates() {
    // Each row gives a category, the label shown for it, a number, and the text to insert. A label
    // may add a word to the keyword ("SUSPEND event", "TARGET id"), and the three TARGET rows
    // differ only in their argument. The Log Text and Status Text rows insert a line break
    // followed by a double quote or an apostrophe. Special Variables rows insert the tag in
    // brackets.
    static const std::vector<ScriptTemplate> templates = {
        {"Math Commands", "FORMULA", 32825, "FORMULA variable {expression_in_rpn}"},
        {"Math Commands", "CONSTANT", 32824, "CONSTANT variable \"value\""},
        {"Math Commands", "UPDATE", 32826, "UPDATE variable"},
        {"Math Commands", "UPDATEMIN", 32827, "UPDATEMIN variable"},
        {"Math Commands", "UPDATEMAX", 32828, "UPDATEMAX variable"},
        {"Math Commands", "UPDATESUM", 32830, "UPDATESUM variable"},
        {"Math Commands", "UPDATEMEAN", 32829, "UPDATEMEAN variable"},
        {"Graphing Commands", "GRAPHSTART", 32872, "GRAPHSTART d_xdimension d_ydimension"},
        {"Graphing Commands", "GRAPHITEM", 32873, "GRAPHITEM variable dmin dmax"},
        {"Graphing Commands", "GRAPHADVANCE", 32874, "GRAPHADVANCE"},
        {"Event Commands", "ONEVENT", 32860,
         "ONEVENT eventname [variable == value] {command} SUSPENDED"},
        {"Event Commands", "ONEVENTGO", 32861,
         "ONEVENTGO eventname [tag == value] {GOTO executionpoint} SUSPENDED"},
        {"Event Commands", "ONTIMER", 32862, "ONTIMER eventname [dsecs] {command} SUSPENDED"},
        {"Event Commands", "ONTIMERGO", 32863,
         "ONTIMERGO eventname [dsecs] {GOTO executionpoint} SUSPENDED"},
        {"Event Commands", "ZEROTIMER", 32854, "ZEROTIMER"},
        {"Event Commands", "SUSPEND event", 32865, "SUSPEND eventname"},
        {"Event Commands", "RESUME event", 32867, "RESUME eventname"},
        {"Event Commands", "RESET event", 32866, "RESET eventname"},
        {"Event Commands", "ONESHOT", 32870, "ONESHOT   [dsecs] {command}"},
        {"Event Commands", "ONESHOTGO", 32871, "ONESHOTGO [dsecs] {GOTO executionpoint}"},
        {"Event Commands", "TRIGGER event", 32868, "TRIGGER eventname"},
        {"Event Commands", "IDLE", 32869, "IDLE"},
        {"Parameter Commands", "ASKFORPARAMS", 32836, "ASKFORPARAMS"},
        {"Parameter Commands", "CLEARPARAMS", 32837, "CLEARPARAMS"},
        {"Parameter Commands", "SETPARAMS", 32838, "SETPARAMS token1 token2 ..."},
        {"Targeting Commands", "RESETDEVICELIST", 32855, "RESETDEVICELIST"},
        {"Targeting Commands", "TARGET address", 32813, "TARGET haddr"},
        {"Targeting Commands", "TARGET id", 32812, "TARGET \"substring\""},
        {"Targeting Commands", "TARGET token", 32816, "TARGET [variable]"},
        {"Targeting Commands", "FINDFIRSTTARGET", 32817, "FINDFIRSTTARGET"},
        {"Targeting Commands", "FINDNEXTTARGET", 32818, "FINDNEXTTARGET"},
        {"Logging Commands", "Log Text", 32856, "\n\r\""},
        {"Logging Commands", "Status Text", 32857, "\n\r'"},
        {"Logging Commands", "CLEARLOG", 32842, "CLEARLOG"},
        {"Logging Commands", "MENU", 32839,
         "MENU token \"displaystring\" token \"displaystring\" ... "},
        {"Logging Commands", "SAVE", 32853, "SAVE filename"},
        {"Parsing Commands", "DEFINE", 32821,
         "DEFINE variable hdgn:hinst:hsecinst [DatumExpression *dmult +doffset]"},
        {"Parsing Commands", "MONITOR", 32820,
         "MONITOR variable hdgn:hinst:hsecinst [DatumExpression *dmult +doffset] $format$ "
         "\"Title\""},
        {"Parsing Commands", "MAKEVISIBLE", 32847, "MAKEVISIBLE variable"},
        {"Parsing Commands", "FORMAT", 32822, "FORMAT variable \"format\""},
        {"Parsing Commands", "RESET", 32852, "RESET variable_or_event"},
        {"Parsing Commands", "ZERO", 32851, "ZERO variable"},
        {"Parsing Commands", "DICTIONARY", 32823, "DICTIONARY filename"},
        {"Program Flow", "BUTTON", 32835, "BUTTON \"legend\" {command}"},
        {"Program Flow", "MAKE .. BYSENDING", 32834,
         "MAKE [variable == value] BYSENDING hdgn h1 h2 ... "},
        {"Program Flow", "@executionPoint", 32844, "@executionpoint"},
        {"Program Flow", "GOTO", 32845, "GOTO executionpoint"},
        {"Program Flow", "IF", 32833, "IF [ variable == value] {command}"},
        {"Program Flow", "LOOP", 32843, "LOOP"},
        {"Program Flow", "PAUSE", 32841, "PAUSE"},
        {"Program Flow", "WAIT", 32846, "WAIT dsecs"},
        {"Program Flow", "ABORT", 32832, "ABORT \"user message\""},
        {"Program Flow", "EXECUTE", 32840, "EXECUTE \"filename\" cmdline_parameters"},
        {"Counter Commands", "COUNTER", 32848, "COUNTER variable"},
        {"Counter Commands", "ZEROCOUNTER", 32850, "ZEROCOUNTER variable"},
        {"Counter Commands", "INCREMENT", 32849, "INCREMENT variable"},
        {"RVC Basics", "CMD", 32807, "CMD hdgn h1 h2 h3 h4 ... "},
        {"RVC Basics", "SEND", 32808, "SEND hdgn h1 h2 h3 h4 ... "},
        {"RVC Basics", "REQUEST", 32809, "REQUEST hdgn"},
        {"RVC Basics", "PRIORITY", 32810, "PRIORITY d"},
        {"RVC Basics", "SOURCE", 32819, "SOURCE haddr"},
        {"RVC Basics", "SIMRX", 32859, "SIMRX haddr hdgn h1 h2 h3 h4 ...."},
        {"RVC Basics", "SETCURTIME", 32898, "SETCURTIME"},
        {"Special Variables", "PARAMS", 32886, "[PARAMS]"},
        {"Special Variables", "QXVERSION", 32887, "[QXVERSION]"},
        {"Special Variables", "MINVERSION", 32888, "[MINVERSION]"},
        {"Special Variables", "DATETIME", 32889, "[DATETIME]"},
        {"Special Variables", "TIMER", 32890, "[TIMER]"},
        {"Special Variables", "MSTIMER", 32891, "[MSTIMER]"},
        {"Special Variables", "TARGET", 32897, "[TARGET]"},
        {"Special Variables", "TARGETFOUND", 32896, "[TARGETFOUND]"},
        {"Special Variables", "TARGETMAKE", 32892, "[TARGETMAKE]"},
        {"Special Variables", "TARGETMODEL", 32893, "[TARGETMODEL]"},
        {"Special Variables", "TARGETSERNUM", 32894, "[TARGETSERNUM]"},
        {"Special Variables", "TARGETIDNUM", 32899, "[TARGETIDNUM]"},
    };
    // Built once, like the help table; callers get a reference to it, never a copy.
    return templates;
}

}  // namespace qx::hub
