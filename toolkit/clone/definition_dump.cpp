/*
 * Writes two text reports of the item list through SaveFile: a TDEF definition file and a stage
 * summary. Each writer holds the model lock and builds the context's shared name map. It then
 * copies that map into a std::map keyed by title, so each title appears once and in sorted order,
 * and clears the name map when done. SaveFile asks for a path and builds the whole content in
 * memory. Only then does it replace the file, logging an error or the done message.
 */
#include "toolkit/clone/definition_dump.h"

#include <map>
#include <sstream>
#include <string>

#include "platform/replace_file.h"
#include "toolkit/clone/clone_context.h"
#include "toolkit/clone/clone_run.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/values/definition_stream.h"

using namespace qx::values;

namespace qx::toolkit {

using clone_engine::Log;

void DefinitionDump::WriteTdefFile(std::ostream& out) {
    auto lock = LockModel();
    const int highest = context_.list().HighestStage();
    context_.BuildNameMap(false);
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    std::map<std::string, Datum*> dump;
    // Every multimap entry, duplicates included, takes the next number in its parameter cell. For
    // the titles A, A, B the cells get 0, 1, 2, and the dump keeps the later A (1) and B (2).
    std::int32_t counter = 0;
    for (const auto& [title, item] : name_map) {
        *item->parameter_cell() = counter++;
        dump[title] = item;
    }
    const std::uint8_t reboot = run_.reboot_behaviour();
    DefinitionStream lines(out);
    lines.Line("Tool", context_.program_tag());
    lines.Line("Stages", std::to_string(highest));
    lines.Line("Settings", std::to_string(dump.size()));
    lines.Line("Version", clone_text::VersionUpToDash(context_.program_version()));
    // Bit 0 of the reboot behaviour becomes RebootEachStage and bit 1 RebootWhenDone; the value 3
    // writes "1" for both.
    lines.Line("RebootEachStage", (reboot & 1) != 0 ? "1" : "0");
    lines.Line("RebootWhenDone", (reboot & 2) != 0 ? "1" : "0");
    lines.Line("");
    for (const auto& [title, item] : dump) {
        item->WriteDefinition(lines);
    }
    // The shared name map is left empty for whichever caller builds it next.
    name_map.clear();
}

void DefinitionDump::WriteStageSummary(std::ostream& out) {
    auto lock = LockModel();
    const int highest = context_.list().HighestStage();
    out << "Reboot behavior: " << static_cast<int>(run_.reboot_behaviour()) << "\r\n";
    out << "Total Stages: " << highest << "\r\n";
    context_.BuildNameMap(true);
    std::multimap<std::string, Datum*>& name_map = context_.name_map();
    std::map<std::string, Datum*> unique;
    for (const auto& [title, item] : name_map) {
        unique[title] = item;
    }
    // Stages run from the highest down to 0, each listing its titles in sorted order. A title is
    // listed under the stage of the item kept for it. An item whose stage lies outside 0 to
    // highest is not listed at all, and at stage 0 an item with children is marked " * ".
    for (int stage = highest; stage >= 0; --stage) {
        out << "----------\r\n";
        out << "Stage " << stage << "\r\n";
        for (const auto& [title, item] : unique) {
            if (item->GetStage() != stage) {
                continue;
            }
            out << (stage == 0 && item->HasChildren() ? " * " : "") << title << "\r\n";
        }
    }
    name_map.clear();
}

void DefinitionDump::SaveFile(const char* extension, const char* filter,
                              void (DefinitionDump::*writer)(std::ostream&), const char* done) {
    if (context_.files() == nullptr) {
        return;
    }
    const auto path = context_.files()->Choose(clone_engine::WriteFileRequest(extension, filter));
    if (!path) {
        return;
    }
    std::ostringstream content;
    (this->*writer)(content);
    // The file gets the whole content in one call. On failure the reason is logged and the done
    // line is not.
    if (const qx::platform::FileWrite written = qx::platform::ReplaceFile(*path, content.str());
        !written) {
        Log("Error: The file " + clone_text::ShownPath(*path) +
            " was not saved: " + written.Reason() + ".");
        return;
    }
    Log(std::string(done) + ": " + clone_text::ShownPath(*path));
}

void DefinitionDump::SaveTdefFile() {
    SaveFile("tdef", "TDEF Files (*.tdef)|*.tdef||", &DefinitionDump::WriteTdefFile,
             "Saved TDEF File");
}

void DefinitionDump::SaveStageSummaryFile() {
    SaveFile("txt", "text Files (*.txt)|*.txt||", &DefinitionDump::WriteStageSummary,
             "Saved Stage Summary");
}

}  // namespace qx::toolkit
