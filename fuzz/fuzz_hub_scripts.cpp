// Whole script files through the hub's script engine, a line a tick, with a
// stand-in hub (frames sent are checked and dropped, simulated receptions
// reach the variables as the bus service would deliver them) and a fake
// clock. The input is the script, then, after its first NUL, a dictionary
// file the script may load as "dict.txt": the run works in a private
// folder, so the corpus folders and files named on the command line are
// made absolute first. Each input runs on a fresh engine, so a finding
// replays alone.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hub/script/script_engine.h"
#include "hub/script/tests/quiet_script_ui.h"
#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"

using namespace qx::rvc;

using namespace qx::hub;

using fuzz::Check;

namespace {

struct Host final : ScriptEngineHost {
    explicit Host(DatumList& variables) : variables(variables) {}
    void SendFromHub(std::span<const std::uint8_t> message) override { Sent(message); }
    void SendFromAddress(std::span<const std::uint8_t> message) override { Sent(message); }
    void DistributeCooked(const CookedFrameRecord& record) override {
        Check(record.length <= qx::mailslot::kMaxDataLength);
        variables.OnFrame(record);
    }
    std::optional<RVCNode> FindNode(std::uint8_t address) override {
        if (address != 0x42) {
            return std::nullopt;
        }
        RVCNode node;
        node.address = 0x42;
        return node;
    }
    std::string ModuleFolder() override { return fuzz::Folder(); }
    void ResetDeviceList() override {}
    std::vector<RVCNode> Nodes() override { return {}; }
    std::vector<RVCDevice> Devices() override { return {}; }
    bool Execute(const std::string&, const std::string&, std::string* error) override {
        *error = "not here";
        return false;
    }
    Link LinkNow() override { return {}; }
    static void Sent(std::span<const std::uint8_t> message) {
        Check(!message.empty() && message.size() <= qx::mailslot::kMaxRequestSize);
    }
    DatumList& variables;
};

// The quiet window, but one that answers menus and parameter prompts and
// checks the graph's calls against what the engine announced.
struct Ui final : QuietScriptUi {
    std::optional<std::string> ChooseMenu(const std::string& menuText) override {
        const std::vector<std::string> lines = MenuLines(menuText);
        if (lines.empty()) {
            return std::nullopt;
        }
        return lines.back();
    }
    std::optional<std::string> AskForParams(const std::string& params) override {
        return params + " 7";
    }
    void GraphStart(int width, int height) override {
        Check(width <= ScriptEngine::kMaxGraphSize && height <= ScriptEngine::kMaxGraphSize);
        graph = true;
        items = 0;
    }
    bool GraphAvailable() override { return graph; }
    void GraphAddItem(std::uint32_t) override { ++items; }
    void GraphSetItemValue(std::size_t index, std::uint32_t) override { Check(index < items); }
    bool graph = false;
    std::size_t items = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::deque<std::string> kept;  // the new arguments, for the run
    const std::filesystem::path here = std::filesystem::current_path();
    for (int i = 1; i < *argc; ++i) {
        char*& argument = (*argv)[i];
        std::string_view text(argument);
        std::string flag;
        if (text.starts_with("-artifact_prefix=") || text.starts_with("-exact_artifact_path=") ||
            text.starts_with("-dict=")) {
            flag = std::string(text.substr(0, text.find('=') + 1));
            text.remove_prefix(flag.size());
        } else if (text.starts_with("-")) {
            continue;
        }
        if (text.empty() || text.starts_with("/")) {
            continue;
        }
        kept.push_back(flag + (here / text).string());
        argument = kept.back().data();
    }
    Check(chdir(fuzz::Folder().c_str()) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(input.find('\0'), input.size());
    const std::string_view script = input.substr(0, cut);
    const std::string_view dictionary = input.substr(std::min(cut + 1, input.size()));
    const std::string path = fuzz::WriteFile("test.scr", data, script.size());
    fuzz::WriteFile("dict.txt", reinterpret_cast<const std::uint8_t*>(dictionary.data()),
                    dictionary.size());

    DatumList variables;
    Host host(variables);
    Ui ui;
    qx::platform::FakeClock clock{1'773'316'800, 10'000};
    ScriptEngine engine(variables, host, ui, clock);
    engine.Start(path, "1 2", 0x42);
    // A line a tick: enough ticks for every line a few times over, then the
    // window's buttons as a technician would press them.
    const int ticks = 200 + 4 * static_cast<int>(std::count(script.begin(), script.end(), '\n'));
    for (int i = 0; i < ticks && engine.running(); ++i) {
        clock.AdvanceMs(ScriptEngine::kTickMs);
        engine.Tick();
        if (engine.paused() && i % 7 == 0) {
            engine.Continue();
        }
        if (engine.waiting() && i % 50 == 0) {
            engine.Retry();
        }
        bool rebuild = false;
        (void)engine.TakeRowUpdates(&rebuild);
    }
    engine.ExecuteLine(std::string(script.substr(0, script.find('\n'))));
    engine.Abort();
    engine.Close();
    return 0;
}
