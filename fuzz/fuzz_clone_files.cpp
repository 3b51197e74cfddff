// QCF clone files as an item list reads them: the header check, the load by
// stages into a simulated module that applies what it is sent and reports
// it back (or ignores some settings, so a stage gets stuck and the input's
// button is pressed), and the compare at the end of the clone. Then the
// module's settings are saved as a clone file and compared again: that
// must pass, whatever the first file held.
//
// The input's first byte chooses the run (header check, reboots, the
// prompt's answer, the ignored settings, the stuck dialog's buttons); the
// rest is the clone file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "toolkit/clone/clone_text.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/tests/model_fixture.h"

using namespace qx::toolkit;
using namespace qx::values;

using fuzz::Check;

namespace {

constexpr std::uint32_t kStatusDgn = 0x1FFB7;
constexpr std::uint32_t kSetDgn = 0x1FFB6;

// The module: one byte a setting instance; what it is sent it keeps, unless
// told to ignore the instance.
struct Module {
    std::map<std::uint8_t, std::uint8_t> values;
    std::set<std::uint8_t> ignored;
    bool ignore_label = false;
};

// The frames a Setting reads, made before the item, which takes them when
// it is made.
class SettingMatch {
  protected:
    SettingMatch(ModelGlobals& g, std::uint8_t instance)
        : instance_(instance),
          spec_(&g.target_record, ResolveDgnRef(g.target_record, kStatusDgn), {&instance_}, {}, 0) {
    }
    std::uint8_t instance_;
    SpecByInstance spec_;
};

class Setting : private SettingMatch, public DatumByte {
  public:
    Setting(ModelGlobals& g, Module& module, std::uint8_t instance, const std::string& title,
            std::uint8_t stage, const ValueMaker* maker)
        : SettingMatch(g, instance),
          DatumByte(title, 1, &spec_, maker),
          module_(module),
          setter_(1, std::make_unique<PacketPlan>(ResolveDgnRef(g.target_record, kSetDgn),
                                                  std::vector<ByteRef>{&instance_})) {
        SetSetter(&setter_);
        SetTitle(title, true);
        SetDescription(title);
        SetStage(stage);
        module_.values[instance_] = 0;
    }
    void Send() override {
        const HeldFrame frame = setter()->BuildFrame();
        Check(frame.data.size() >= 2);
        if (module_.ignored.count(frame.data[0]) == 0) {
            module_.values[frame.data[0]] = frame.data[1];
        }
    }

  private:
    Module& module_;
    SetByte setter_;
};

// A text setting the module takes as it is sent.
class Label : public DatumString36Char {
  public:
    Label(Module& module, SetString36Char* setter)
        : DatumString36Char("Label", 0, 0, nullptr, setter), module_(module) {
        SetDescription("Label");
    }
    void Send() override {
        if (!module_.ignore_label) {
            SetValueFromText(FormatPendingValue());
        }
    }

  private:
    Module& module_;
};

struct Stuck : StuckStageDialog {
    explicit Stuck(StuckStageDialog::Buttons& pressed) : pressed_(pressed) {}
    void SetText(const std::string& text) override { Check(text == "Cloning is stuck"); }
    int ItemCount() const override { return count_; }
    void SetItems(const std::vector<std::string>& items) override {
        count_ = static_cast<int>(items.size());
    }
    Buttons TakeButtons() override {
        const Buttons b = pressed_;
        pressed_ = {};
        return b;
    }
    StuckStageDialog::Buttons& pressed_;
    int count_ = 0;
};

struct Windows : qx::platform::FileChooser, qx::platform::Prompter, ItemListHost {
    std::optional<std::string> Choose(const qx::platform::FileRequest&) override { return path; }
    qx::platform::BoxAnswer Ask(const qx::platform::BoxRequest&) override {
        return answer_ok ? qx::platform::BoxAnswer::Ok : qx::platform::BoxAnswer::Cancel;
    }
    std::unique_ptr<StuckStageDialog> CreateStuckStageDialog() override {
        ++stuck_dialogs;
        return std::make_unique<Stuck>(pressed);
    }
    void EnableControl(int, bool) override {}
    void ClearLog() override {}

    std::string path;
    bool answer_ok = true;
    int stuck_dialogs = 0;
    StuckStageDialog::Buttons pressed;
};

struct Run {
    ModelGlobals g{0x42};
    qx::platform::FakeClock clock{1735722307};
    Module module;
    Windows windows;
    SetString36Char label_setter{nullptr};
    std::vector<std::unique_ptr<Datum>> items;
    std::vector<Datum*> all;  // every item, children too
    ItemList list{ItemList::Form::kReport, {&windows, &windows, nullptr, &windows}};

    Run() {
        g.globals.clock = &clock;
        list.SetProgram("KV2200TOOL", "1.25.5-42-g4321150");
        list.SetBusyControl(1019);
        list.SetRebootDevice(&g.target_record);

        Datum* level = Add<Setting>(1, "Level", 0, g.makers->VmDecByte);
        Datum* mode = Add<Setting>(2, "Mode", 1, g.makers->VmOffOnSelection);
        Datum* child_on = Add<Setting>(4, "Child A", 0, g.makers->VmDecByte);
        Datum* child_off = Add<Setting>(5, "Child B", 0, g.makers->VmDecByte);
        mode->AddChild(child_on, 1);
        mode->AddChild(child_off, 0);
        Datum* temp = Add<Setting>(3, "Temp", 0, g.makers->VmTempCByte);
        Datum* rev = Add<Setting>(6, "Rev", 0, g.makers->VmDecByte);
        rev->set_compare_only(true);
        Datum* top = Add<Setting>(7, "Top", 2, g.makers->VmDecByte);
        Datum* deep = Add<Setting>(8, "Deep", 1, g.makers->VmTempCByte);
        items.push_back(std::make_unique<Datum>("Heading"));
        Datum* heading = items.back().get();
        heading->AddChildAlways(deep);
        items.push_back(std::make_unique<Label>(module, &label_setter));
        Datum* label = items.back().get();
        all.push_back(label);
        for (Datum* row : {level, mode, temp, rev, top, heading, label}) {
            list.AddItem(row);
        }
        list.AddNameAlias("Old Level", "Level");
        list.AddNameAlias("Old Name", "Top");
    }

    template <typename Item>
    Datum* Add(std::uint8_t instance, const std::string& title, std::uint8_t stage,
               const ValueMaker* maker) {
        items.push_back(std::make_unique<Item>(g, module, instance, title, stage, maker));
        Datum* item = items.back().get();
        g.master.AddReceiver(item);
        all.push_back(item);
        return item;
    }

    // The module reports every value it holds; time moves on.
    void Cycle(int ms) {
        for (const auto& [instance, value] : module.values) {
            g.master.DeliverFrame(FrameRecord(CookedRecord(kStatusDgn, 0x42, {instance, value})));
        }
        g.master.PollAges();
        clock.AdvanceMs(static_cast<std::uint64_t>(ms));
    }

    // While a stage loads, only that stage's settings wait to be written.
    void CheckPendingStage() {
        const int stage = list.current_stage();
        for (Datum* item : all) {
            if (!item->IsWritePending()) {
                continue;
            }
            Check(stage >= 0);
            Check(item->GetStage() == stage);
            Check(!item->IsCompareOnly());
        }
    }

    std::size_t Count(const std::string& line) {
        std::size_t n = 0;
        for (const std::string& logged : g.Logged()) {
            n += logged == line ? 1 : 0;
        }
        return n;
    }
    // Verdict lines: "Done: PASS" or "Done: FAIL", with the lines skipped.
    std::size_t CountVerdicts() {
        std::size_t n = 0;
        for (const std::string& logged : g.Logged()) {
            n += logged.starts_with("Done: ") ? 1 : 0;
        }
        return n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    Run run;
    run.windows.answer_ok = (options & 0x08) != 0;
    run.list.SetRebootBehavior(static_cast<std::uint8_t>((options >> 1) & 3));
    if ((options & 0x10) != 0) {
        run.module.ignored.insert(2);
    }
    if ((options & 0x20) != 0) {
        run.module.ignored.insert(1);
        run.module.ignore_label = true;
    }
    run.windows.path = fuzz::WriteFile("clone.qcf", data + 1, size - 1);

    // The load by stages, from the highest; the compare the clone ends with.
    run.list.StartClone((options & 0x01) != 0);
    bool aborted = false;
    bool rebooted = false;
    for (int i = 0; i < 400 && (run.list.current_stage() >= 0 ||
                                run.list.GetCompareRequest() != 0 || run.list.comparing());
         ++i) {
        run.CheckPendingStage();
        if (run.list.stuck_dialog_shown()) {
            if ((options & 0x80) != 0 && !rebooted) {
                run.windows.pressed.reboot = rebooted = true;
            } else if ((options & 0x40) != 0) {
                run.windows.pressed.abort = aborted = true;
            } else {
                run.windows.pressed.bypass = true;
            }
        }
        run.list.RefreshAll();
        for (int k = 0; k < 10; ++k) {
            run.list.RequestNext();
        }
        run.Cycle(500);
    }
    Check(run.list.current_stage() == -1);
    Check(run.list.GetCompareRequest() == 0 && !run.list.comparing());
    run.list.RefreshAll();
    Check(!run.list.stuck_dialog_shown());
    Check(run.g.master.pending_writes() == 0);
    // A finished clone is compared once: a verdict, or the compare was cancelled.
    const std::size_t verdicts = run.CountVerdicts() + run.Count("Aborting Compare\n\n");
    Check(verdicts == (aborted ? 0u : 1u));

    // What the module now holds, saved and compared, passes.
    run.Cycle(500);
    const std::string saved = fuzz::Folder() + "/saved.qcf";
    Check(static_cast<bool>(run.list.WriteCloneFile(saved)));
    // A value with a control character is written with '?' in its place,
    // so that file truly differs from the module and the compare says so.
    bool writtenAsIs = true;
    for (Datum* item : run.all) {
        const std::string value = item->FormatValue();
        writtenAsIs = writtenAsIs && clone_text::SafeValue(value) == value;
    }
    run.list.set_clone_input_path(saved);
    run.windows.answer_ok = true;
    Check(run.list.CompareCloneFile());
    Check(!run.g.Logged().empty() &&
          run.g.Logged().back() == (writtenAsIs ? "Done: PASS\n\n" : "Done: FAIL\n\n"));

    // Stop Cloning leaves nothing pending.
    run.list.AbandonCloning();
    for (Datum* item : run.all) {
        Check(!item->IsWritePending());
    }
    return 0;
}
