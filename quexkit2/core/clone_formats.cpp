/*
 * Builds the file request for a clone load or save. A load always offers QCF and SCP and needs an
 * existing file. A save offers SCP only when scp_writable is set, then defaults to "scp", and
 * always prompts before overwriting.
 */
#include "quexkit2/core/clone_formats.h"

#include "quexkit2/core/scp_settings.h"

namespace qx::quexkit2 {

namespace {

constexpr const char* kQcfFilter = "QCF Files (*.qcf)|*.qcf||";
constexpr const char* kBothFilter = "QCF Files (*.qcf)|*.qcf|SCP Files (*.scp)|*.scp||";

}  // namespace

bool CloneFileDialog::ChoosesScp(std::string_view path) const {
    return offers_scp && HasScpExtension(path);
}

CloneFileDialog MakeCloneFileDialog(bool save, bool scp_writable) {
    CloneFileDialog dialog;
    qx::platform::FileRequest& request = dialog.request;
    request.mode =
        save ? qx::platform::FileRequest::Mode::Save : qx::platform::FileRequest::Mode::Open;
    // A save with scp_writable false offers only QCF and defaults to "qcf"; ChoosesScp then says
    // no for every path, "X.SCP" included.
    dialog.offers_scp = !save || scp_writable;
    request.defaultExtension = save && dialog.offers_scp ? "scp" : "qcf";
    request.filter = dialog.offers_scp ? kBothFilter : kQcfFilter;
    request.mustExist = !save;
    request.promptOverwrite = save;
    return dialog;
}

}  // namespace qx::quexkit2
