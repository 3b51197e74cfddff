// SCP clone files as Vontar's Clone From File reads them: any bytes become
// setting lines handed to the catalogue's items, which build and send their
// commands. The model and its catalogue are built once (building takes tens
// of milliseconds); what an item keeps between inputs is only its last
// requested text, which each clone line replaces.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/vontar_model.h"
#include "rvc/mailslot_protocol.h"
#include "vontar/catalogue/catalogue.h"
#include "vontar/clone/clone_file.h"
#include "vontar/items/context.h"
#include "vontar/items/report_item.h"

using fuzz::Check;

namespace {

struct Host final : qx::vontar::HubWriter,
                    qx::vontar::StatusLine,
                    qx::platform::MessageNotifier,
                    qx::vontar::ChangeSettingAsker {
    void WriteToHub(std::span<const std::uint8_t> message) override {
        Check(!message.empty() && message.size() <= qx::mailslot::kMaxRequestSize);
    }
    void ShowStatus(std::string_view) override {}
    void Log(std::string_view) override {}
    void ShowMessage(const qx::platform::OkBox&) override { Check(false); }
    bool AskChangeSetting(qx::vontar::ChangeSettingTexts&) override {
        Check(false);
        return false;
    }
};

using Model = fuzz::VontarModel<Host>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Model* model = new Model;  // lives to the end of the run
    qx::vontar::VontarContext& context = model->context;
    context.cloning = false;
    context.rebootPending = false;
    context.channelsChanged = false;

    int applied = 0;
    qx::vontar::ApplyCloneText(context, std::string_view(reinterpret_cast<const char*>(data), size),
                               [&](qx::vontar::ReportItem& item) {
                                   // Only a change the module can take is applied, and what the
                                   // item now waits for is a value its command carries.
                                   Check(item.IsWritable());
                                   qx::vontar::CommandFrame frame;
                                   Check(item.BuildCommand(item.PendingText(), frame) !=
                                         qx::vontar::BuildResult::kOutOfRange);
                                   ++applied;
                               });
    // A file that is not text is refused before anything is applied.
    Check(context.cloning || applied == 0);
    Check(!context.channelsChanged || applied > 0);
    return 0;
}
