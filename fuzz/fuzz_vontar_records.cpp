// Records from the hub as Vontar's PX300 session reads them from its slot:
// registration answers and frames from any source, with the session's ticks
// (re-sends, page polls, reboot) between them where the input says. The
// model and its catalogue are built once (building takes tens of
// milliseconds); each input gets a fresh session.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/vontar_model.h"
#include "rvc/mailslot_protocol.h"
#include "vontar/core/px300_session.h"
#include "vontar/items/context.h"
#include "vontar/items/report_item.h"

using fuzz::Check;

namespace {

struct Host final : qx::vontar::HubWriter,
                    qx::vontar::StatusLine,
                    qx::platform::MessageNotifier,
                    qx::vontar::ChangeSettingAsker,
                    qx::vontar::RecordSource,
                    qx::vontar::MainView,
                    qx::vontar::Later {
    void WriteToHub(std::span<const std::uint8_t> message) override {
        Check(!message.empty() && message.size() <= qx::mailslot::kMaxRequestSize);
    }
    void ShowStatus(std::string_view) override {}
    void Log(std::string_view) override {}
    void ShowMessage(const qx::platform::OkBox&) override {}
    bool AskChangeSetting(qx::vontar::ChangeSettingTexts&) override { return false; }

    std::optional<std::vector<std::uint8_t>> ReadRecord() override {
        if (records.empty()) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> record = std::move(records.front());
        records.pop_front();
        return record;
    }

    void ShowMessages(std::string_view) override {}
    void ShowProductId(std::string_view) override {}
    void EnableModuleControls() override {}
    void SetRebootEnabled(bool) override {}
    void ShowSerialRows(const std::vector<qx::vontar::ReportItem*>& rows) override {
        for (qx::vontar::ReportItem* row : rows) {
            Check(row != nullptr);
        }
    }
    int SelectedTab() const override { return tab; }
    void RefreshPage(int) override {}
    void ShowHubGone(std::string_view) override {}
    // Delayed work runs at the next tick, as the window's timer would.
    void After(int, std::function<void()> work) override { later.push_back(std::move(work)); }

    std::deque<std::vector<std::uint8_t>> records;
    std::vector<std::function<void()>> later;
    int tab = 0;
};

using Model = fuzz::VontarModel<Host>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static Model* model = new Model;  // lives to the end of the run
    Host& host = model->host;
    host.records.clear();
    host.later.clear();
    qx::vontar::Px300Session logic(model->context, model->catalogue, host, host, host);
    logic.Register("PX3001234");
    host.tab = data[0] % 8;

    std::size_t at = 1;
    // Each step: what to do (bit 0: a tick first; bit 1: a tab change;
    // bit 2: a reboot), the record's length (2 bytes, low first, at most
    // 4095), its bytes.
    while (size - at >= 3) {
        const std::uint8_t step = data[at];
        const std::size_t length = (data[at + 1] | data[at + 2] << 8) % 4096;
        at += 3;
        const std::size_t taken = std::min(length, size - at);
        host.records.emplace_back(data + at, data + at + taken);
        at += taken;
        if (step & 1) {
            logic.Tick();
            for (auto& work : std::exchange(host.later, {})) {
                work();
            }
        }
        if (step & 2) {
            host.tab = (host.tab + 1) % 8;
            logic.TabChanged();
        }
        if (step & 4) {
            logic.Reboot();
        }
    }
    logic.Tick();
    logic.BeginClose();
    while (!logic.ClosePoll()) {
    }
    return 0;
}
