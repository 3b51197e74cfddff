// The SCP clone file: one PX300's settings as setting lines that Vontar reads
// back, wrapped in script lines that let the hub replay the file by itself.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/clone/clone_lines.h"
#include "vontar/items/context.h"

namespace qx::vontar {

class ReportItem;

// The header line, from the local time.
std::string CloneHeader(std::time_t when);
// This program's setting lines for the one clone-file reader: a line
// holding the model's key ("PX300SET"), then "[name] TO <value>". A line
// written as a setting line under another key was meant as one.
qx::toolkit::CloneLineReader SettingLineReader(const std::string& modelName);
// Items that go into a clone file: writable, and not one of the live levels.
bool IsCloneEligible(const ReportItem& item);
// One item's block of lines (CR LF each).
std::string CloneBlock(const ReportItem& item, std::string_view modelName);
// The whole file as Save For Cloning writes it.
std::string CloneFileText(const VontarContext& context, std::time_t when);

// The settings of the module's own pages that a clone file would hold and
// that the module has not reported (shown "N/A"): a save waits for them a
// while.
std::vector<std::string> NotHeardForClone(const VontarContext& context);

// Writes the file beside its target and renames it into place; a box with the
// path and the reason on failure. The status line and the log end naming the
// file, and the settings it holds without a value.
bool SaveCloneFile(VontarContext& context, const std::string& path);

// Hands every setting line to its items and sends them; sets the cloning
// flag at the end.
// `applied` hears of every item whose value was requested, at once, before
// the next line is read.
void ApplyCloneText(VontarContext& context, std::string_view content,
                    const std::function<void(ReportItem&)>& applied = {});
// Takes back the pending value of every loaded setting whose instance or
// type the module no longer reports as the file sets it, so that the
// re-send pass does not send it elsewhere.
void CloneHold(VontarContext& context);
// The loaded settings' progress, judged on the re-send pass: sends the
// settings that waited for their instance or their channel's type once the
// module reports them as the file sets them, sends again what the module
// reports otherwise with nothing pending, and answers true once the module
// reports every setting as the file says (those not cloned aside).
bool CloneSettled(VontarContext& context);
// The module started up (again) during the clone: only what it reports from
// now on counts, and what it does not report as the file says goes again.
void CloneModuleRestarted(VontarContext& context);
// The module refused an item's setting for good: its clone line is not
// cloned.
void CloneItemRefused(VontarContext& context, ReportItem& item);
// "Finished Cloning", with how many lines were not cloned and which; a
// clone that took no setting at all says "Nothing cloned".
std::string CloneOutcome(const VontarContext& context);
// For a clone cut short: which lines the module has not yet reported as the
// file sets them, and which were not cloned.
std::string CloneUnfinished(VontarContext& context);

// Opens the file for reading only; a box with the path and the reason when
// it cannot be read.
bool LoadCloneFile(VontarContext& context, const std::string& path,
                   const std::function<void(ReportItem&)>& applied = {});

}  // namespace qx::vontar
