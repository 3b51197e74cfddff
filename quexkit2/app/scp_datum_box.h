// The settings list of Quexkit2's main window: the framework's multi-column
// item list with a second clone format beside its QCF clone file, the SCP
// file whose setting lines a hub script carries (quexkit2/core/scp_settings).
// The file chosen last decides the format: "scp" in any letter case is SCP,
// anything else QCF. Loads of either run the framework's staged clone (stop
// button, stages, the compare that ends it); an SCP file has no stages, so
// each stage applies the whole file again.
//
// Files are never emptied before their new content is ready (temporary
// file, then renamed), and a file that cannot be opened or written is shown
// in a box with the path and the system's reason.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/modal_runner.h"
#include "quexkit2/core/scp_settings.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/ui/datum_box.h"

namespace qx::quexkit2 {

class DatumBoxWithSCPSupport : public toolkit::DatumBoxMultiColumn {
  public:
    DatumBoxWithSCPSupport(qx::platform::WindowPrompter& prompter, qx::platform::FileChooser& files,
                           QWidget* parent = nullptr);

    // "Save Settings to Clone File": SCP is offered once a usable prefix
    // has been read. The file is written once the module's values have
    // settled and been heard since the request, every setting with a value
    // (at most kSaveBoundMs, then with what there is, said in a box).
    void SaveCloneFile();
    // "Load Settings From Clone File"; an empty path asks for the file.
    void OnLoadRequested(const std::string& path, bool check);
    // "Compare Clone File".
    void OnCompareRequested();
    // Rows and a step of the clone, then of the compare and the save, at
    // `now` (the window's clock).
    void RefreshAll(std::uint64_t now);
    // At the program's clock.
    void RefreshAll();

    bool scp_mode() const { return scp_mode_; }
    const ScpSettings& scp() const { return scp_; }

  private:
    // The SCP side of the framework's staged clone and its closing compare.
    class ScpCloneFormat final : public toolkit::CloneFormat {
      public:
        explicit ScpCloneFormat(DatumBoxWithSCPSupport& list) : list_(list) {}
        bool Reads(const std::string& path) const override { return HasScpExtension(path); }
        void LoadStage(const qx::platform::TextFile& in, int stage) override;
        void Compare(const qx::platform::TextFile& in, bool stale) override;
        int SettingLines(const qx::platform::TextFile& in) const override;

      private:
        DatumBoxWithSCPSupport& list_;
    };

    std::vector<toolkit::Datum*> Rows();
    std::optional<std::string> ChooseClone(bool save);
    // A box naming the file and the reason (`error`, an errno).
    void ShowFileProblem(const std::string& path, int error);
    // The settings as a QCF file at `path`, without a header.
    void SaveQcfFile(const std::string& path);
    void SaveScpFile(const std::string& path);
    // A file saved without some settings' values says so in a box (and the
    // log), naming them.
    void ShowIncomplete(const std::string& path, const std::vector<std::string>& missing);
    // How long a save waits for the module's values before it writes what
    // it has: the framework's own save's bound.
    static constexpr std::uint64_t kSaveBoundMs = qx::toolkit::CloneSave::kSettleBoundMs;

    qx::platform::WindowPrompter& prompter_;
    qx::platform::FileChooser& files_;
    ScpSettings scp_;
    bool scp_mode_ = false;
    ScpCloneFormat scp_format_{*this};
};

}  // namespace qx::quexkit2
