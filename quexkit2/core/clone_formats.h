// The two clone formats of Quexkit2's settings list as its file dialogs
// offer them: QCF always; SCP for a load always, for a save once an SCP
// prefix has been read (ScpSettings::CanWrite). The file chosen decides the
// format: "scp" in any letter case is SCP, anything else QCF.
#pragma once

#include <string_view>

#include "platform/prompts.h"

namespace qx::quexkit2 {

struct CloneFileDialog {
    qx::platform::FileRequest request;
    bool offers_scp = false;

    // Whether the file chosen through this dialog is read or written as SCP
    // ("X.SCP" is SCP on saving too, as it is on loading).
    bool ChoosesScp(std::string_view path) const;
};

// The load (`save` false) or save dialog; `scp_writable`: an SCP file could
// be written now.
CloneFileDialog MakeCloneFileDialog(bool save, bool scp_writable);

}  // namespace qx::quexkit2
