#include "quexkit2/app/scp_datum_box.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/replace_file.h"
#include "quexkit2/core/clone_formats.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/master_parser.h"

using namespace qx::toolkit;

namespace qx::quexkit2 {

DatumBoxWithSCPSupport::DatumBoxWithSCPSupport(qx::platform::WindowPrompter& prompter,
                                               qx::platform::FileChooser& files, QWidget* parent)
    : DatumBoxMultiColumn(prompter, files, parent), prompter_(prompter), files_(files) {
    model().SetCloneFormat(&scp_format_);
    // The tag and version a QCF header of this program would carry: a file
    // whose header names another program is said to be one.
    model().SetProgram("QUEXKIT2", "4.2.0");
}

void DatumBoxWithSCPSupport::ScpCloneFormat::LoadStage(const qx::platform::TextFile& in,
                                                       int stage) {
    list_.scp_.Load(in, list_.Rows(), stage == 2);
}

void DatumBoxWithSCPSupport::ScpCloneFormat::Compare(const qx::platform::TextFile& in, bool stale) {
    list_.scp_.Compare(in, list_.Rows(), stale);
}

int DatumBoxWithSCPSupport::ScpCloneFormat::SettingLines(const qx::platform::TextFile& in) const {
    return ScpSettings::Settings(in, list_.Rows());
}

std::vector<Datum*> DatumBoxWithSCPSupport::Rows() {
    std::vector<Datum*> rows;
    ItemList& list = model();
    rows.reserve(static_cast<std::size_t>(list.RowCount()));
    for (int row = 0; row < list.RowCount(); ++row) {
        rows.push_back(list.RowItem(row));
    }
    return rows;
}

std::optional<std::string> DatumBoxWithSCPSupport::ChooseClone(bool save) {
    const CloneFileDialog dialog = MakeCloneFileDialog(save, scp_.CanWrite());
    std::optional<std::string> path = files_.Choose(dialog.request);
    if (path) {
        scp_mode_ = dialog.ChoosesScp(*path);
    }
    return path;
}

void DatumBoxWithSCPSupport::ShowFileProblem(const std::string& path, int error) {
    prompter_.ShowMessage({.caption = "Error",
                           .text = path + ": " + std::strerror(error),
                           .icon = qx::platform::BoxIcon::Error});
}

void DatumBoxWithSCPSupport::SaveCloneFile() {
    // A clone's half-loaded values are not the module's settings.
    if (model().current_stage() >= 0) {
        Globals().Log(
            "Save Settings to Clone File refused: a clone is loading (Stop Cloning ends it).");
        return;
    }
    const std::optional<std::string> path = ChooseClone(true);
    if (!path) {
        return;
    }
    // The file is written once the module's values have settled since the
    // request (later refreshes), in the format chosen now.
    const bool scp = scp_mode_;
    model().RequestOwnSave(*path,
                           {[this, scp](const std::string& chosen) {
                                if (scp) {
                                    SaveScpFile(chosen);
                                } else {
                                    SaveQcfFile(chosen);
                                }
                            },
                            [this](const std::string& chosen) {
                                const std::string text =
                                    clone_text::ShownPath(chosen) +
                                    " was not saved: nothing came from the module.";
                                Globals().Log("WARNING  " + text);
                                prompter_.ShowMessage({.caption = "Save Settings to Clone File",
                                                       .text = text,
                                                       .icon = qx::platform::BoxIcon::Warning});
                            }},
                           kSaveBoundMs);
}

void DatumBoxWithSCPSupport::ShowIncomplete(const std::string& path,
                                            const std::vector<std::string>& missing) {
    if (missing.empty()) {
        return;
    }
    // The log window may be closed: the box names them too.
    const std::string text = "The clone file " + clone_text::ShownPath(path) +
                             " is incomplete: " + std::to_string(missing.size()) +
                             (missing.size() == 1 ? " setting was" : " settings were") +
                             " not saved.";
    Globals().Log("WARNING  " + text);
    constexpr std::size_t kNamed = 10;
    std::string shown = text + "\n";
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) {
        shown += "\n" + missing[i];
    }
    if (missing.size() > kNamed) {
        shown += "\n. . . and " + std::to_string(missing.size() - kNamed) + " more";
    }
    prompter_.ShowMessage({.caption = "Save Settings to Clone File",
                           .text = shown,
                           .icon = qx::platform::BoxIcon::Warning});
}

void DatumBoxWithSCPSupport::SaveScpFile(const std::string& path) {
    std::ostringstream content;
    std::vector<std::string> left_out;
    {
        auto lock = LockModel();
        left_out = scp_.Write(content, Rows());
    }
    if (const qx::platform::FileWrite written = qx::platform::ReplaceFile(path, content.str());
        !written) {
        // In the log too: the box is gone once answered.
        Globals().Log("Error: The clone file " + clone_text::ShownPath(path) +
                      " was not saved: " + written.Reason() + ".");
        ShowFileProblem(path, written.error);
        return;
    }
    ShowIncomplete(path, left_out);
}

void DatumBoxWithSCPSupport::SaveQcfFile(const std::string& path) {
    // Setting lines only, no ":Program" header: a header would name a
    // program, and the KV2200 program takes a file that names it as its own.
    // The file is written whole beside its place and renamed; "CloneFile
    // Saved" is said only then, and a failure gives its reason.
    const qx::platform::FileWrite written = model().WriteCloneFile(path, false);
    if (!written) {
        if (clone_text::IsCloneFilePath(path)) {
            ShowFileProblem(path, written.error);
        }
        return;
    }
    std::vector<std::string> missing;
    for (const std::string& description : model().unsaved_values()) {
        missing.push_back("Error: " + description +
                          " was saved as not available: the module has not reported its value.");
    }
    ShowIncomplete(path, missing);
}

void DatumBoxWithSCPSupport::OnLoadRequested(const std::string& path, bool check) {
    // A load writes to the module: without a target it is refused whole,
    // before a file is asked for.
    if (RefuseWithoutTarget(Globals(), "Loading a clone file was")) {
        return;
    }
    std::string chosen = path;
    if (chosen.empty()) {
        const std::optional<std::string> asked = ChooseClone(false);
        if (!asked) {
            return;
        }
        chosen = *asked;
    }
    std::ifstream in(chosen, std::ios::binary);
    if (!in.is_open()) {
        ShowFileProblem(chosen, errno);
        return;
    }
    model().AbandonCloning();
    in.close();
    {
        auto lock = LockModel();
        scp_.BeginLoad();
    }
    // The framework's staged clone on this file, from the highest stage.
    // Its first stage is read while the module's values are current: what
    // the module holds already is not written.
    // A QCF file's header, when it has one, is checked as the KV2200
    // program checks it: a file of another program is named as such.
    model().StartClone(chosen, !scp_mode_ && (path.empty() || check));
    {
        // What the module shows again after the load is what it took.
        auto lock = LockModel();
        if (QXMasterParser* master = Globals().master_parser) {
            master->InvalidateAll();
        }
    }
}

void DatumBoxWithSCPSupport::OnCompareRequested() {
    if (model().current_stage() != -1) {
        model().OnCompareRequested(true);  // refused, and said so: a clone runs on its file
        return;
    }
    const std::optional<std::string> path = ChooseClone(false);
    if (!path) {
        return;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in.is_open()) {
        ShowFileProblem(*path, errno);
        return;
    }
    in.close();
    {
        auto lock = LockModel();
        scp_.ForgetRefused();
    }
    // The framework compares once the module's values have settled since
    // the request (next refreshes), an SCP file through its own compare.
    model().RequestCompare(*path);
}

void DatumBoxWithSCPSupport::RefreshAll(std::uint64_t now) {
    DatumBoxMultiColumn::RefreshAll(now);
    model().ServeRequests(now);
}

void DatumBoxWithSCPSupport::RefreshAll() {
    RefreshAll(Globals().clock->MonotonicMs());
}

}  // namespace qx::quexkit2
