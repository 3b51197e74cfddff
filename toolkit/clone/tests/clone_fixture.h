// Item lists over small settings, with recording window interfaces, and a
// simulated module that applies the settings written to it and reports
// them back, so pending writes are confirmed the way a module confirms them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/tests/model_fixture.h"

namespace qx::toolkit {

// The stuck-stage dialog's state, kept by the test after the list destroys it.
struct StuckState {
    int created = 0;
    bool alive = false;
    std::string text;
    std::vector<std::string> items;
    StuckStageDialog::Buttons pressed;
};

class FakeStuckDialog : public StuckStageDialog {
  public:
    explicit FakeStuckDialog(StuckState& state) : state_(state) {
        ++state_.created;
        state_.alive = true;
    }
    ~FakeStuckDialog() override { state_.alive = false; }
    void SetText(const std::string& text) override { state_.text = text; }
    int ItemCount() const override { return static_cast<int>(state_.items.size()); }
    void SetItems(const std::vector<std::string>& items) override { state_.items = items; }
    Buttons TakeButtons() override {
        Buttons b = state_.pressed;
        state_.pressed = {};
        return b;
    }

  private:
    StuckState& state_;
};

struct FakeWindows : qx::platform::FileChooser, qx::platform::Prompter, EditDialogs, ItemListHost {
    std::optional<std::string> Choose(const qx::platform::FileRequest& request) override {
        requests.push_back(request);
        if (files.empty()) {
            return std::nullopt;
        }
        auto f = files.front();
        files.pop_front();
        return f;
    }
    qx::platform::BoxAnswer Ask(const qx::platform::BoxRequest& box) override {
        if (box.buttons == qx::platform::BoxButtons::Ok) {
            boxes.push_back(box.caption + "|" + box.text);
            return qx::platform::BoxAnswer::Ok;
        }
        questions.push_back(box.caption + "|" + box.text);
        if (on_ask) {
            on_ask();  // what the window does while the box is open
        }
        EXPECT_EQ(box.buttons, qx::platform::BoxButtons::OkCancel);
        EXPECT_EQ(box.icon, qx::platform::BoxIcon::Warning);
        return answer_ok ? qx::platform::BoxAnswer::Ok : qx::platform::BoxAnswer::Cancel;
    }
    qx::platform::BoxAnswer AskWithDefault(const qx::platform::BoxRequest& box,
                                           qx::platform::BoxAnswer preset) override {
        EXPECT_EQ(preset, qx::platform::BoxAnswer::Cancel) << "Enter must not go on";
        return Ask(box);
    }
    EditAnswer AskValue(const std::string& caption, const std::string& current,
                        const std::vector<std::string>& choices) override {
        std::string call = caption + "|" + current + "|";
        for (const auto& c : choices) {
            call += c + ";";
        }
        edits.push_back(call);
        return edit_answer;
    }
    void ShowChildList(Datum* item) override { child_lists.push_back(item); }
    std::unique_ptr<StuckStageDialog> CreateStuckStageDialog() override {
        return std::make_unique<FakeStuckDialog>(stuck);
    }
    void EnableControl(int id, bool enable) override { enabled[id] = enable; }
    void ClearLog() override { ++clears; }
    void ShowLog() override { ++logs_shown; }
    void ShowWriteWarning(const std::string& line) override { write_warnings.push_back(line); }

    ItemList::Windows All() { return {this, this, this, this}; }

    std::deque<std::optional<std::string>> files;
    std::vector<qx::platform::FileRequest> requests;
    bool answer_ok = true;
    std::vector<std::string> questions;
    std::vector<std::string> boxes;           // "caption|text" of the boxes with OK alone
    std::vector<std::string> write_warnings;  // said where the technician edits
    EditAnswer edit_answer;
    std::vector<std::string> edits;
    std::vector<Datum*> child_lists;
    StuckState stuck;
    std::map<int, bool> enabled;
    int clears = 0;
    int logs_shown = 0;  // times the log window was asked to open
    std::function<void()> on_ask;
};

// The frames a Setting reads, made before the item, which takes them when
// it is made.
class SettingMatch {
  protected:
    SettingMatch(TargetRecord& device, std::uint8_t instance, std::uint32_t status_dgn)
        : instance_(instance),
          spec_(&device, ResolveDgnRef(device, status_dgn), {&instance_}, {}, 0) {}
    std::uint8_t instance_;
    SpecByInstance spec_;
};

// A one-byte setting of the simulated module: status frames on DGN 0x1FFB7
// (or `status_dgn`) carry [instance, value], settings go out on 0x1FFB6
// [instance, value].
class Setting : private SettingMatch, public DatumByte {
  public:
    Setting(TargetRecord& device, std::uint8_t instance, const std::string& title,
            const values::ValueMaker* maker, std::vector<std::string>* sent,
            std::uint32_t status_dgn = 0x1FFB7)
        : SettingMatch(device, instance, status_dgn),
          DatumByte(title, 1, &spec_, maker),
          setter_(1, std::make_unique<PacketPlan>(ResolveDgnRef(device, 0x1FFB6),
                                                  std::vector<ByteRef>{&instance_})),
          sent_(sent) {
        SetSetter(&setter_);
        SetTitle(title, true);
        SetDescription(title);
    }
    void Send() override {
        if (sent_ != nullptr) {
            sent_->push_back(GetTitle() + "=" + FormatPendingValue());
        }
        DatumByte::Send();
    }
    std::uint8_t instance() const { return instance_; }

  private:
    SetByte setter_;
    std::vector<std::string>* sent_;
};

// A command row: triggers at once. (Not "Command": the hub's console has a
// polymorphic class of that name, and the linker would mix their vtables.)
class CommandRow : public Datum {
  public:
    explicit CommandRow(const std::string& title) : Datum(title) { SetDescription(title); }
    Writability IsWritable() const override { return kCommand; }
    bool Trigger() override {
        ++triggered;
        return true;
    }
    int triggered = 0;
};

// A private folder, removed with everything in it, and the clone files a
// test puts there.
class TempDir : public qx::kit::ScratchDir {
  public:
    // Writes `content` as the file `name` in the folder; its path.
    std::string Write(const std::string& name, const std::string& content) const {
        qx::kit::WriteFile(*this / name, content);
        return *this / name;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct CloneTest : ::testing::Test {
    CloneTest() {
        setenv("TZ", "UTC", 1);
        tzset();
        g.globals.clock = &clock;
    }

    Setting& Add(std::uint8_t instance, const std::string& title, std::uint8_t stage = 0,
                 const values::ValueMaker* maker = nullptr) {
        items.push_back(std::make_unique<Setting>(g.target_record, instance, title,
                                                  maker ? maker : g.makers->VmDecByte, &sent));
        Setting& s = *items.back();
        s.SetStage(stage);
        g.master.AddReceiver(&s);
        return s;
    }
    // Gives the item a value as if the module had reported it.
    static void Report(Datum& item, const std::string& text) { item.SetValueFromText(text); }

    // The five windows before the current one hold exactly these counts.
    void Activity(int updates, int changes) {
        for (int i = 0; i < QXMasterParser::kWindows; ++i) {
            g.master.PollAges();
        }
        for (int i = 0; i < updates; ++i) {
            g.master.CountUpdate();
        }
        for (int i = 0; i < changes; ++i) {
            g.master.CountSettingChange();
        }
        g.master.PollAges();
    }
    void Settled() { Activity(1, 0); }
    void Quiet() { Activity(0, 0); }

    std::vector<std::string> TakeLog() {
        auto lines = g.Logged();
        g.log.lines.clear();
        return lines;
    }

    ModelGlobals g;
    // Wednesday 1 January 2025, 09:05:07 UTC.
    qx::platform::FakeClock clock{1735722307};
    FakeWindows windows;
    std::vector<std::string> sent;
    std::vector<std::unique_ptr<Setting>> items;
};

// A module behind a stand-in hub: applies the one-byte settings written to
// it (unless told to ignore an instance), counts reboot requests, and
// reports its values back to the tool's items as status frames.
class SimulatedModule {
  public:
    explicit SimulatedModule(ModelGlobals& g) : g_(g) {
        HubConnection::Options o;
        o.start_worker = false;
        hub_ = std::make_unique<HubConnection>(g.globals, "CLONETEST", o);
        g.globals.hub = hub_.get();
        fake_.Next();
        fake_.Send(hub_->module_name(), mailslot::EncodeClientRegistered(1));
        hub_->Poll();
    }
    ~SimulatedModule() { g_.globals.hub = nullptr; }

    // Takes every message the tool wrote.
    void Pump() {
        for (auto m = fake_.Next(); !m.empty(); m = fake_.Next()) {
            ++frames;
            if (m.size() >= 9 && m[0] == 0x01) {
                heard.push_back(FrameText(m));
            }
            if (silent || m.size() < 11 || m[0] != 0x01) {
                continue;
            }
            const std::uint32_t dgn = m[2] | (m[3] << 8) | (m[4] << 16);
            const std::uint8_t* data = &m[9];
            if (dgn == 0x1FFB6 && foreign_refusals) {
                // Another program's write on the same DGN, refused.
                g_.master.DeliverFrame(FrameRecord(Nak(), foreign_word));
            }
            if (dgn == 0x17F42 && data[0] == 0xFD) {
                Event("reboot");
            } else if (dgn == 0x1FFB6 && refused.count(data[0]) != 0) {
                g_.master.DeliverFrame(FrameRecord(Nak(), own_word));
                Event("refused " + std::to_string(data[0]));
            } else if (dgn == 0x1FFB6 && ignored.count(data[0]) == 0) {
                values[data[0]] = data[1];
                if (slow_report) {
                    fresh_.insert(data[0]);
                }
                Event("set " + std::to_string(data[0]) + "=" + std::to_string(data[1]));
            }
        }
    }
    // Sends a status frame for every value it holds.
    void Report() {
        if (silent) {
            return;
        }
        for (const auto& [instance, value] : values) {
            if (unreported.count(instance) == 0 && fresh_.count(instance) == 0) {
                g_.master.DeliverFrame(FrameRecord(CookedRecord(0x1FFB7, 0x42, {instance, value})));
            }
        }
        fresh_.clear();
    }

    HubConnection& hub() { return *hub_; }

    std::map<std::uint8_t, std::uint8_t> values;
    std::set<std::uint8_t> ignored;
    // Instances whose writes it refuses.
    std::set<std::uint8_t> refused;
    // With each setting the tool writes, it refuses another program's
    // write on the same DGN too; the hub's word on whose writes each of
    // its refusals can answer (none: an older hub's silence).
    bool foreign_refusals = false;
    std::optional<rvc::RefusalOwner> foreign_word;
    std::optional<rvc::RefusalOwner> own_word;
    // A value written is reported from the next report on (the tool hears
    // the refusals that come at once before it).
    bool slow_report = false;
    // Values it holds but does not report (yet).
    std::set<std::uint8_t> unreported;
    // A silent module neither hears nor reports.
    bool silent = false;
    // Messages that reached the hub.
    int frames = 0;
    // The frames the tool sent, as "DGN data" ("0EA42 B7 FF 01 FF FF FF FF FF").
    std::vector<std::string> heard;
    // What happened, repeats of the same event in a row counted once.
    std::vector<std::string> events;

  private:
    // A negative acknowledgement that names the DGN alone.
    static std::vector<std::uint8_t> Nak() {
        return CookedRecord(0xE8F9, 0x42, {0x01, 0xFF, 0xFF, 0xFF, 0xF9, 0xB6, 0xFF, 0x01});
    }
    static std::string FrameText(const std::vector<std::uint8_t>& m) {
        char text[16];
        std::snprintf(text, sizeof text, "%05X", m[2] | (m[3] << 8) | (m[4] << 16));
        std::string out = text;
        for (std::size_t i = 9; i < m.size(); ++i) {
            std::snprintf(text, sizeof text, " %02X", m[i]);
            out += text;
        }
        return out;
    }
    void Event(const std::string& e) {
        if (events.empty() || events.back() != e) {
            events.push_back(e);
        }
    }
    ModelGlobals& g_;
    std::set<std::uint8_t> fresh_;  // written since the last report
    LinkMailslotRoot root_;
    FakeHub fake_;
    std::unique_ptr<HubConnection> hub_;
};

}  // namespace qx::toolkit
