// What the settings list's clone file dialogs offer, and which format the
// file chosen is.
#include <gtest/gtest.h>

#include "quexkit2/core/clone_formats.h"

namespace qx::quexkit2 {
namespace {

using Mode = qx::platform::FileRequest::Mode;

// A load offers both formats whether or not SCP can be written, but a save offers SCP only when
// scp_writable is set; SCP is then also the save's default extension.
TEST(CloneFileDialogs, OfferScpToLoadAlwaysAndToSaveOnceItCanBeWritten) {
    constexpr const char* kQcf = "QCF Files (*.qcf)|*.qcf||";
    constexpr const char* kBoth = "QCF Files (*.qcf)|*.qcf|SCP Files (*.scp)|*.scp||";
    struct Case {
        bool save;
        bool scp_writable;
        const char* filter;
        const char* extension;
        bool scp_chosen_as_scp;  // "x.SCP" chosen
    } cases[] = {
        {false, false, kBoth, "qcf", true},
        {false, true, kBoth, "qcf", true},
        {true, false, kQcf, "qcf", false},
        {true, true, kBoth, "scp", true},
    };
    for (const Case& c : cases) {
        const CloneFileDialog dialog = MakeCloneFileDialog(c.save, c.scp_writable);
        // Tags each failure "load", "load+", "save" or "save+"; the "+" marks a case whose
        // scp_writable is set.
        const std::string where =
            (c.save ? "save" : "load") + std::string(c.scp_writable ? "+" : "");
        EXPECT_EQ(dialog.request.mode, c.save ? Mode::Save : Mode::Open) << where;
        EXPECT_EQ(dialog.request.filter, c.filter) << where;
        EXPECT_EQ(dialog.request.defaultExtension, c.extension) << where;
        EXPECT_EQ(dialog.request.mustExist, !c.save) << where;
        EXPECT_EQ(dialog.request.promptOverwrite, c.save) << where;
        // The upper-case "x.SCP" shows the extension matches in any letter case; only a save
        // without scp_writable turns it down.
        EXPECT_EQ(dialog.ChoosesScp("/tmp/x.SCP"), c.scp_chosen_as_scp) << where;
        EXPECT_FALSE(dialog.ChoosesScp("/tmp/x.qcf")) << where;
        // A file named "scp" with no extension is never taken as SCP.
        EXPECT_FALSE(dialog.ChoosesScp("/tmp/scp")) << where;
    }
}

}  // namespace
}  // namespace qx::quexkit2
