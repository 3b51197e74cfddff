// The fan controller's definition against the simulated fan controller:
// what the module reports shows in the rows, and what the rows write the
// module applies. Frames travel between the items and the simulated bus
// the way the hub would carry them (cooked records in, send-from-address
// messages out), without the hub.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

#include "definition_fixture.h"
#include "platform/prompts.h"
#include "platform/text_lines.h"
#include "quexkit2/core/scp_settings.h"
#include "rvc/j1939.h"
#include "sim/devices/fan_controller.h"
#include "sim/tests/sim_test.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/model/target_watch.h"

using namespace qx::toolkit;

namespace qx::quexkit2::test {
namespace {

class FanSession : public DefinitionTest {
  protected:
    FanSession() {
        fan.SetDmRvPeriodMs(0);
        segment.Attach(tool);
        segment.Attach(fan);
        Load(kFanController);
    }
    ~FanSession() override { segment.Detach(fan); }

    // Runs the bus and hands what reached the tool's address to the items.
    void Run(unsigned ms) {
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            g.globals.heartbeat = static_cast<std::int32_t>(now / 250);
            segment.Tick(now);
            for (const qx::sim::Message& m : tool.messages) {
                const std::uint32_t dgn = qx::sim::DgnToward(m.dgn, m.destination);
                Receive(dgn, m.source, m.data);
                if (m.source == kTarget) {
                    heard_at = now;
                }
            }
            tool.messages.clear();
        }
    }
    // The bus runs and the window refreshes every half second: the quiet
    // watch's lines are kept in `said`.
    void RunWatched(unsigned ms) {
        for (unsigned done = 0; done < ms; done += 500) {
            Run(500);
            for (std::string& line :
                 watch.Follow(now, *master, TargetQuietWatch::Forget::kRefreshing)) {
                said.push_back(std::move(line));
            }
        }
    }
    // Puts a frame on the bus as the hub would.
    void Put(const HeldFrame& frame) {
        std::uint32_t dgn = frame.dgn;
        std::uint8_t destination = 0xFF;
        if (j1939::IsDestinationSpecific(dgn)) {
            destination = j1939::DestinationOf(dgn);
            dgn &= ~0xFFu;
        }
        tool.Send(dgn, destination, frame.data, now);
    }
    void Write(const HeldFrame& frame) {
        Put(frame);
        Run(100);
    }
    void Edit(const std::string& title, const std::string& text) {
        ASSERT_TRUE(Row(title).SetFromText(text)) << title;
        Write(Row(title).setter()->BuildFrame());
    }
    // Loads the fan controller's definition with `from` put for `to`.
    void LoadWith(std::vector<std::pair<std::string, std::string>> changes) {
        std::string text = kFanController;
        for (const auto& [from, to] : changes) {
            for (std::size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        }
        Load(text);
    }
    // Puts every write a clone load armed on the bus.
    void WritePending() {
        for (Datum* row : definition->settings_rows()) {
            if (row->IsWritePending()) {
                Write(row->setter()->BuildFrame());
            }
        }
    }
    // A file dialog that answers with `path`.
    struct ChosenFile final : qx::platform::FileChooser {
        std::optional<std::string> Choose(const qx::platform::FileRequest&) override {
            return path;
        }
        std::string path;
    };
    void AddRows(ItemList& list) {
        for (Datum* row : definition->settings_rows()) {
            list.AddItem(row);
        }
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (Datum* row : definition->settings_rows()) {
            shown.push_back(row->GetTitle() + "=" + row->FormatValue());
        }
        return shown;
    }

    qx::sim::Segment segment;
    qx::sim::test::Listener tool{0xF9};
    qx::sim::FanController fan{kTarget};
    std::uint64_t now = 0;
    std::uint64_t heard_at = 0;  // when the fan last sent anything
    qx::toolkit::TargetQuietWatch watch;
    std::vector<std::string> said;  // by the watch
};

TEST_F(FanSession, RowsShowTheModuleAndTheModuleTakesTheRows) {
    Run(1100);  // two rounds of reports: the run time row needs its instance first
    struct Shown {
        const char* title;
        const char* text;
    } start[] = {{"Supply voltage", "12.50 V"}, {"Fault", "No"},         {"Fan mode", "Low"},
                 {"Heater enable", "Off"},      {"Run time", "120 min"}, {"Unit name", "FAN-01"}};
    for (const Shown& s : start) {
        EXPECT_EQ(Row(s.title).FormatValue(), s.text) << s.title;
    }

    Edit("Fan mode", "High");
    Edit("Heater enable", "On");
    Edit("Run time", "300");
    Edit("Unit name", "ABC");
    EXPECT_EQ(fan.fanMode(), 2);
    EXPECT_EQ(fan.heater(), 1);
    EXPECT_EQ(fan.runTime(1), 300);
    EXPECT_EQ(fan.unitName(), "ABC");
    const Shown edited[] = {{"Fan mode", "High"},
                            {"Heater enable", "On"},
                            {"Run time", "300 min"},
                            {"Unit name", "ABC"}};
    for (const Shown& s : edited) {
        EXPECT_EQ(Row(s.title).FormatValue(), s.text) << s.title;
        EXPECT_FALSE(Row(s.title).IsWritePending()) << s.title << ": the module reported it back";
    }

    Write(Row("Restore defaults").setter()->BuildFrame());
    EXPECT_EQ(Row("Fan mode").FormatValue(), "Low");
    EXPECT_EQ(Row("Unit name").FormatValue(), "FAN-01");
    EXPECT_EQ(Row("Run time").FormatValue(), "300 min");

    Write(definition->periodic_senders()[0].sender->setter()->BuildFrame());
    EXPECT_EQ(fan.keepAlives(), 1u);
}

using Texts = std::vector<std::string>;

// An SCP export holds only lines that load back as saved; a title or value
// the format cannot carry is left out and named, never written altered.
TEST_F(FanSession, ScpRoundTripBringsBackEverySavedValueAndNamesTheRest) {
    LoadWith({{"\"Fan mode\"", "\"Fan [mode]\""}});
    Run(1100);
    Edit("Unit name", "AB<>[]");
    Edit("Run time", "300");
    ScpSettings scp;
    const auto prefix = qx::platform::ReadText(":QK200SET [none] TO <1>\n");
    scp.Load(prefix, definition->settings_rows(), false);
    const Texts before = Shown();
    g.Logged().clear();

    std::ostringstream saved;
    const Texts left_out = scp.Write(saved, definition->settings_rows());
    EXPECT_EQ(saved.str(),
              ":SKIP Windows-1252 \xB0\r\n"
              ":QK200SET [Heater enable] TO <Off>\r\n"
              ":QK200SET [Run time] TO <300 min>\r\n");
    EXPECT_EQ(
        left_out,
        (Texts{"Error: Fan ?mode? was not saved: its title holds \"]\" or a control character.",
               "Error: Unit name was not saved: its value \"AB????\" holds one of \"<>[]\" "
               "or a control character."}));
    EXPECT_EQ(g.Logged(), left_out);

    // Changed on the module, then the file loaded and compared.
    Edit("Heater enable", "On");
    Edit("Run time", "5");
    Edit("Unit name", "NEW");
    const auto load = qx::platform::ReadText(saved.str());
    scp.Load(load, definition->settings_rows(), false);
    WritePending();
    EXPECT_EQ(fan.heater(), 0);
    EXPECT_EQ(fan.runTime(1), 300);
    EXPECT_EQ(fan.unitName(), "NEW") << "not saved, so not loaded: never an altered text";
    const auto compare = qx::platform::ReadText(saved.str());
    EXPECT_TRUE(scp.Compare(compare, definition->settings_rows()));
    Texts after = before;
    after[4] = "Unit name=NEW";
    EXPECT_EQ(Shown(), after);
}

// A QCF round trip where two settings share a title and one holds "=":
// the definition's reading notes both, the save names what it left out,
// and the load brings back every value the file holds.
TEST_F(FanSession, QcfRoundTripNamesTitlesItCannotCarry) {
    LoadWith({{"\"Heater enable\"", "\"Fan mode\""}, {"\"Run time\"", "\"Run=time\""}});
    ASSERT_EQ(definition->noted_lines().size(), 2u);
    EXPECT_EQ(definition->noted_lines()[0].file_line, 9);
    EXPECT_EQ(definition->noted_lines()[1].file_line, 10);
    Run(1100);

    ChosenFile files;
    ItemList list(ItemList::Form::kMultiColumn, {&files});
    AddRows(list);
    g.Logged().clear();
    const qx::kit::ScratchDir dir;
    const std::string saved = dir / "saved.qcf";
    ASSERT_TRUE(list.WriteCloneFile(saved, false));
    EXPECT_EQ(qx::kit::ReadFile(saved),
              ":SKIP Windows-1252 \xB0\r\n:SET Fan mode=Low\r\n:SET Unit name=FAN-01\r\n");
    EXPECT_EQ(g.Logged(), (Texts{"WARNING  Conflict in values for Fan mode",
                                 "Error: Run=time was not saved: its title holds \"=\".",
                                 "CloneFile Saved: " + saved}));

    Edit("Fan mode", "High");
    Edit("Unit name", "NEW");
    files.path = saved;
    list.StartClone(false);
    list.LoadCloneStage(0);
    WritePending();
    EXPECT_EQ(fan.fanMode(), 1);
    EXPECT_EQ(fan.unitName(), "FAN-01");
}

// Every byte a text can hold (0x20 to 0xFF) comes back from both of the
// program's own files exactly as saved: its QCF file and its SCP file (in
// which a setting line cannot carry "<", ">", "[" or "]": such a text is
// left out and named, never altered).
TEST_F(FanSession, EveryByteOfATextComesBackFromBothOwnFiles) {
    Run(1100);
    ChosenFile files;
    ItemList list(ItemList::Form::kMultiColumn, {&files});
    AddRows(list);
    ScpSettings scp;
    scp.Load(qx::platform::ReadText(":QK200SET [none] TO <1>\n"), definition->settings_rows(),
             false);
    const qx::kit::ScratchDir dir;
    const std::string qcf = dir / "fan.qcf";
    const std::string scp_path = dir / "fan.scp";
    for (int first = 0x20; first <= 0xFF; first += 6) {
        std::string text;
        for (int b = first; b < first + 6 && b <= 0xFF; ++b) {
            text += static_cast<char>(b);
        }
        Edit("Unit name", text);
        ASSERT_EQ(fan.unitName(), text);
        ASSERT_TRUE(list.WriteCloneFile(qcf, false));
        std::ostringstream saved;
        scp.Write(saved, definition->settings_rows());
        qx::kit::WriteFile(scp_path, saved.str());
        const bool scp_carries = text.find_first_of("<>[]") == std::string::npos;

        Edit("Unit name", "zz");
        files.path = qcf;
        list.StartClone(false);
        list.LoadCloneStage(0);
        WritePending();
        EXPECT_EQ(fan.unitName(), text) << "QCF " << first;
        list.AbandonCloning();

        Edit("Unit name", "zz");
        scp.BeginLoad();
        scp.Load(qx::platform::ReadTextFile(scp_path), definition->settings_rows(), false);
        WritePending();
        EXPECT_EQ(fan.unitName(), scp_carries ? text : "zz") << "SCP " << first;
    }
}

// A module that falls silent: within a few seconds the window says so and
// what the module kept sending shows as not available, so no save takes it
// for current; an answer to a one-off request stays. All of it is back with
// the module.
TEST_F(FanSession, SilenceForgetsWhatTheModuleKeptSendingUntilItIsBack) {
    // On a DGN the periodic frame does not ask for: what the fan answers
    // on its proprietary DGN, which that frame keeps asking, comes again.
    Load(std::string(kFanController) + "REP 8 \"Build\" \"%.0f\" \"\" \"1FEF5:90 [B2]\" 1 0\n");
    RunWatched(3000);
    Receive(0x1FEF5, kTarget, {0x90, 42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // asked once
    const Texts live = {
        "Supply voltage=12.50 V", "Fault=No",         "Fan mode=Low", "Heater enable=Off",
        "Run time=120 min",       "Unit name=FAN-01", "Build=42"};
    const auto shown = [&] {
        Texts texts;
        for (const std::string& line : live) {
            const std::string title = line.substr(0, line.find('='));
            texts.push_back(title + "=" + Row(title).FormatValue());
        }
        return texts;
    };
    EXPECT_EQ(shown(), live);

    fan.SetSilent(true);
    // No request of the program's waiting: two of RV-C's slowest periods.
    RunWatched(9500);
    EXPECT_TRUE(said.empty()) << said.front();
    RunWatched(2000);
    EXPECT_EQ(said, Texts{TargetQuietWatch::kQuietLine});
    EXPECT_EQ(shown(), (Texts{"Supply voltage=N/D", "Fault=N/D", "Fan mode=N/D",
                              "Heater enable=N/D", "Run time=N/D", "Unit name=N/D", "Build=42"}));

    // Saved now, the forgotten settings are left out and named (SCP) or
    // written as not available (QCF), never with the values last seen.
    ScpSettings scp;
    const auto prefix = qx::platform::ReadText(":QK200SET [none] TO <1>\n");
    scp.Load(prefix, definition->settings_rows(), false);
    std::ostringstream scp_file;
    const Texts left_out = scp.Write(scp_file, definition->settings_rows());
    EXPECT_EQ(scp_file.str(), ":SKIP Windows-1252 \xB0\r\n");
    EXPECT_EQ(left_out.size(), 4u);
    for (const std::string& line : left_out) {
        EXPECT_NE(line.find("was not saved: the module has not reported its value."),
                  std::string::npos)
            << line;
    }
    ItemList list(ItemList::Form::kMultiColumn, {});
    for (Datum* row : definition->settings_rows()) {
        list.AddItem(row);
    }
    const qx::kit::ScratchDir dir;
    const std::string path = dir / "silent.qcf";
    list.WriteCloneFile(path, false);
    const std::string qcf_file = qx::kit::ReadFile(path);
    EXPECT_EQ(qcf_file.find("Low"), std::string::npos) << qcf_file;
    EXPECT_EQ(qcf_file.find("FAN-01"), std::string::npos) << qcf_file;

    fan.SetSilent(false);
    RunWatched(1500);
    EXPECT_EQ(said, (Texts{TargetQuietWatch::kQuietLine, TargetQuietWatch::kBackLine}));
    EXPECT_EQ(shown(), live);
}

// A fan that falls silent right after its first report: what the periodic
// frame asks it for is forgotten with the quiet notice, though no second
// frame could show that it comes again and again.
TEST_F(FanSession, ValuesThePeriodicFrameAsksForAreForgottenAfterASingleReport) {
    fan.SetSilent(true);
    Run(1500);
    fan.SilentAfter(5);  // its four pages and its run time, once
    const char* const titles[] = {"Supply voltage", "Fault", "Fan mode", "Heater enable",
                                  "Unit name"};
    RunWatched(1500);
    ASSERT_TRUE(fan.silent());
    for (const char* title : titles) {
        EXPECT_NE(Row(title).FormatValue(), "N/D") << title;
    }
    EXPECT_EQ(Row("Supply voltage").FormatValue(), "12.50 V");
    RunWatched(11000);
    EXPECT_EQ(said, Texts{TargetQuietWatch::kQuietLine});
    for (const char* title : titles) {
        EXPECT_EQ(Row(title).FormatValue(), "N/D") << title;
    }
}

// The fan asked through the framework as Quexkit2's window runs it: the
// list's timer sends the writes through the hub connection, the schedule
// sends the definition's periodic frame, what the hub is given goes on the
// bus, and the watch follows the hub connection's counts.
class FanAsked : public FanSession {
  protected:
    FanAsked() {
        g.globals.clock = &clock;
        connected.hub->WatchBus(kTarget, false);
        AddRows(list);
        RunAsked(1500);
    }
    ~FanAsked() override { g.globals.clock = &qx::platform::SystemClock::Instance(); }
    // The window's timers: the list's every 50 ms, refreshed with the watch
    // every 500 ms, and the schedule's every 25 ms.
    void RunAsked(unsigned ms) {
        for (unsigned done = 0; done < ms; done += 50) {
            if (now % 500 == 0) {
                list.RefreshAll(now);
                for (std::string& line :
                     watch.Follow(now, *master, TargetQuietWatch::Forget::kRefreshing)) {
                    said.push_back(std::move(line));
                    said_at.push_back(now);
                }
            }
            list.RequestNext();
            for (int tick = 0; tick < 2; ++tick) {
                scheduler->Start();
                scheduler->Tick();
                Relay();
                Run(25);
            }
            clock.AdvanceMs(50);
        }
    }
    // Puts what the program gave the hub on the bus, as the hub would.
    void Relay() {
        for (auto m = connected.fake.Next(); !m.empty(); m = connected.fake.Next()) {
            if (const auto request = mailslot::DecodeSendFromAddress(m)) {
                Put({.dgn = request->dgn,
                     .data = {request->data.begin(), request->data.end()},
                     .source = request->source});
            }
        }
    }

    // The program's clock, kept with `now`: the list times its resends on it.
    qx::platform::FakeClock clock{1735722307, 0};
    ConnectedHub connected{g.globals};
    ItemList list{ItemList::Form::kMultiColumn, {}};
    std::vector<std::uint64_t> said_at;
};

// Each write of a setting the fan reports back asks it, so a fan that stops
// answering is called quiet within its quiet period and the answer bound
// (not the 10 s kept where nothing is asked); a healthy fan at RV-C's
// slowest pace, answering late, never is; and the periodic keep-alive,
// which the fan does not answer, asks nothing.
TEST_F(FanAsked, AWriteTheModuleLeavesUnansweredTellsItsSilenceSooner) {
    struct Case {
        const char* what;
        bool silent;  // the fan falls silent as the first write goes out
        bool write;   // the technician sets the run time every 4 s
        // The quiet notice comes this long after the fan's last frame, at
        // the soonest and at the latest (one refresh late); 0: never.
        std::uint64_t soonest_ms, latest_ms;
    } cases[] = {
        {"a silent fan asked by a write", true, true, 5000, 5000 + 3000 + 500},
        {"a silent fan asked by nothing but the keep-alive", true, false, 10000, 10500},
        {"a healthy fan at the slowest pace, answering late", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fan.ReportStatusEvery(5000);
        fan.SetAnswerDelayMs(c.silent ? 0 : 2000);
        RunAsked(6000);
        said.clear();
        said_at.clear();
        if (c.silent) {
            fan.SilentAfter(0);
        }
        for (int minutes = 200; minutes < 280; minutes += 10) {
            if (c.write) {
                ASSERT_TRUE(Row("Run time").SetFromText(std::to_string(minutes)));
            }
            RunAsked(4000);
        }
        if (c.latest_ms == 0) {
            EXPECT_TRUE(said.empty()) << said.front();
            EXPECT_EQ(Row("Run time").FormatValue(), "270 min");
            EXPECT_EQ(fan.runTime(1), 270);
            continue;
        }
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), TargetQuietWatch::kQuietLine);
        EXPECT_GE(said_at.front() - heard_at, c.soonest_ms);
        EXPECT_LE(said_at.front() - heard_at, c.latest_ms);
        fan.SetSilent(false);
        RunAsked(3000);
        list.AbandonCloning();
    }
}

// While the hub holds the program's frames back (its Mute Mode, or off the
// bus), a write under way or asked meanwhile, and a command, are named at
// once as not sent with the reason and never go out, not even once the hub
// sends again; the fan, still heard, is neither called quiet nor said not
// to take a write.
TEST_F(FanAsked, WhileTheHubHoldsFramesBackWritesAreNamedAsNotSentAndNeverGo) {
    struct Case {
        const char* what;
        rvc::HubLink link;
        rvc::HubMute mute;
        const char* why;
    } cases[] = {
        {"transmit nothing", rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNothing,
         "Quexarion is set to Transmit Nothing (Mute Mode)"},
        {"housekeeping only", rvc::HubLink::kOnBus, rvc::HubMute::kHousekeepingOnly,
         "Quexarion is set to Transmit Housekeeping Messages Only (Mute Mode)"},
        {"adapter lost", rvc::HubLink::kAdapterLost, rvc::HubMute::kTransmitNormally,
         "Quexarion has lost its adapter"},
        {"disconnected", rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally,
         "Quexarion is not connected to the bus"},
    };
    std::uint32_t epoch = 0;
    const auto tell = [&](rvc::HubLink link, rvc::HubMute mute) {
        connected.fake.Send(connected.hub->module_name(),
                            mailslot::EncodeHubState({link, mute, ++epoch}));
        connected.hub->Poll();
    };
    const auto not_sent = [](const std::string& asked, const std::string& why) {
        return "WARNING  Run time = " + asked + " was not sent: " + why +
               ". It is not sent when Quexarion sends again: set it again then.";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Under way: a write the fan leaves untaken so far.
        fan.RefuseWrites();
        ASSERT_TRUE(Row("Run time").SetFromText("150"));
        RunAsked(1000);
        ASSERT_TRUE(Row("Run time").IsWritePending());
        fan.AcceptWrites();
        g.Logged().clear();
        said.clear();
        tell(c.link, c.mute);
        RunAsked(500);
        EXPECT_EQ(g.Logged(), Texts{not_sent("150 min", c.why)});
        EXPECT_FALSE(Row("Run time").IsWritePending());

        // Asked while it lasts, from the list and from a command row.
        g.Logged().clear();
        ASSERT_TRUE(Row("Run time").SetFromText("160"));
        RunAsked(500);
        EXPECT_EQ(g.Logged(), Texts{not_sent("160 min", c.why)});
        g.Logged().clear();
        Row("Restore defaults").Trigger();
        EXPECT_EQ(g.Logged(),
                  Texts{"WARNING  Restore defaults was not sent: " + std::string(c.why) + "."});
        g.Logged().clear();
        RunAsked(12000);
        tell(rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNormally);
        RunAsked(6000);
        EXPECT_EQ(fan.runTime(1), 120) << "nothing asked meanwhile went out after";
        EXPECT_EQ(Row("Run time").FormatValue(), "120 min");
        EXPECT_TRUE(g.Logged().empty()) << g.Logged().front();
        EXPECT_TRUE(said.empty()) << said.front();
    }
}

}  // namespace
}  // namespace qx::quexkit2::test

namespace qx::quexkit2::test {
namespace {

// Compares of the fan's settings through the framework's list, in both
// formats, after the fan has reported everything: only a file whose every
// value the fan was seen to hold passes.
class FanCompare : public FanSession {
  protected:
    FanCompare() {
        Run(1100);
        for (Datum* row : definition->settings_rows()) {
            list.AddItem(row);
        }
        list.SetCloneFormat(&scp_format);
        Edit("Unit name", " AB C ");  // bytes 20 41 42 20 43 20
        EXPECT_EQ(Row("Unit name").FormatValue(), " AB C ");
    }
    // The log of one compare of `body` as the file `name`; `silent`: no
    // frame arrives, and the technician goes on anyway.
    Texts Compare(const std::string& name, const std::string& body, bool silent) {
        const std::string path = dir.path() + "/" + name;
        list.set_clone_input_path(path);
        qx::kit::WriteFile(path, body);
        for (int i = 0; i < QXMasterParser::kWindows; ++i) {
            master->PollAges();
        }
        if (!silent) {
            master->CountUpdate();
        }
        master->PollAges();
        g.Logged().clear();
        EXPECT_TRUE(list.CompareCloneFile()) << name;
        return g.Logged();
    }

    struct GoOn final : qx::platform::Prompter {
        qx::platform::BoxAnswer Ask(const qx::platform::BoxRequest&) override {
            return qx::platform::BoxAnswer::Ok;
        }
    } go_on;
    // The SCP side of the list, as Quexkit2's window gives it.
    struct ScpFormat final : CloneFormat {
        explicit ScpFormat(ModuleDefinition*& definition) : definition(definition) {}
        bool Reads(const std::string& path) const override { return HasScpExtension(path); }
        void LoadStage(const qx::platform::TextFile& in, int) override {
            scp.Load(in, definition->settings_rows(), false);
        }
        void Compare(const qx::platform::TextFile& in, bool stale) override {
            scp.Compare(in, definition->settings_rows(), stale);
        }
        int SettingLines(const qx::platform::TextFile& in) const override {
            return ScpSettings::Settings(in, definition->settings_rows());
        }
        ModuleDefinition*& definition;
        ScpSettings scp;
    };
    ModuleDefinition* current = definition.get();
    ScpFormat scp_format{current};
    ItemList list{ItemList::Form::kMultiColumn, {nullptr, &go_on}};
    const qx::kit::ScratchDir dir;
};

TEST_F(FanCompare, OnlyWhatTheModuleWasSeenToHoldPasses) {
    const std::string legend = "Mismatch Format: Setting=Clone File Value  [Device Value]";
    const std::string qcf_rest = ":SET Heater enable=Off\r\n:SET Run time=120 min\r\n";
    const std::string scp_rest =
        ":QK200SET [Heater enable] TO <Off>\r\n:QK200SET [Run time] TO <120 min>\r\n";
    struct Case {
        const char* name;
        const char* file;
        std::string body;
        Texts report;  // between the start and the verdict
        const char* verdict;
    } cases[] = {
        {"QCF as saved",
         "fan.qcf",
         ":SET Fan mode=Low\r\n" + qcf_rest + ":SET Unit name= AB C \r\n",
         {},
         "PASS"},
        {"QCF selection in other letters",
         "fan.qcf",
         ":SET Fan mode=LOW\r\n" + qcf_rest + ":SET Unit name= AB C \r\n",
         {},
         "PASS"},
        {"QCF saved from a silent fan",
         "fan.qcf",
         ":SET Fan mode=N/D\r\n:SET Heater enable=N/D\r\n:SET Run time=N/D\r\n"
         ":SET Unit name=N/D\r\n",
         {"No Value in Clone File Setting: Fan mode=N/D [Low]",
          "No Value in Clone File Setting: Heater enable=N/D [Off]",
          "No Value in Clone File Setting: Run time=N/D [120 min]",
          "No Value in Clone File Setting: Unit name=N/D [ AB C ]"},
         "FAIL"},
        {"QCF by hand",
         "fan.qcf",
         ":SET Fan mode=N/D\r\n:SET Heater enable=Invalid\r\n:SET Run time=Err\r\n"
         ":SET Unit name= AB C \r\n",
         {"No Value in Clone File Setting: Fan mode=N/D [Low]",
          "No Value in Clone File Setting: Heater enable=Invalid [Off]",
          "No Value in Clone File Setting: Run time=Err [120 min]"},
         "FAIL"},
        {"QCF unreadable",
         "fan.qcf",
         ":SET Fan mode=Turbo\r\n" + qcf_rest + ":SET Unit name= AB C \r\n",
         {"Unrecognized Value in Setting: Fan mode=Turbo [Low]"},
         "FAIL"},
        {"QCF blanks stripped",
         "fan.qcf",
         ":SET Fan mode=Low\r\n" + qcf_rest + ":SET Unit name=AB C\r\n",
         {legend, "!!! Mismatch Unit name=AB C [ AB C ]"},
         "FAIL"},
        {"QCF other letters",
         "fan.qcf",
         ":SET Fan mode=Low\r\n" + qcf_rest + ":SET Unit name= ab c \r\n",
         {legend, "!!! Mismatch Unit name= ab c  [ AB C ]"},
         "FAIL"},
        {"SCP as saved",
         "fan.scp",
         ":QK200SET [Fan mode] TO <1>\r\n" + scp_rest + ":QK200SET [Unit name] TO < AB C >\r\n",
         {"Match: Fan mode", "Match: Heater enable", "Match: Run time", "Match: Unit name"},
         "PASS"},
        {"SCP without values",
         "fan.scp",
         ":QK200SET [Fan mode] TO <N/A>\r\n:QK200SET [Heater enable] TO <N/D>\r\n"
         ":QK200SET [Run time] TO <Err>\r\n:QK200SET [Unit name] TO <Invalid>\r\n",
         {"No Value in Clone File: Fan mode = N/A [Low]",
          "No Value in Clone File: Heater enable = N/D [Off]",
          "No Value in Clone File: Run time = Err [120 min]",
          "No Value in Clone File: Unit name = Invalid [ AB C ]"},
         "FAIL"},
        {"SCP blanks stripped",
         "fan.scp",
         ":QK200SET [Fan mode] TO <1>\r\n" + scp_rest + ":QK200SET [Unit name] TO <AB C>\r\n",
         {"Match: Fan mode", "Match: Heater enable", "Match: Run time", legend,
          "!!! Mismatch Unit name = AB C [ AB C ]"},
         "FAIL"},
        {"SCP other letters",
         "fan.scp",
         ":QK200SET [Fan mode] TO <1>\r\n" + scp_rest + ":QK200SET [Unit name] TO < ab c >\r\n",
         {"Match: Fan mode", "Match: Heater enable", "Match: Run time", legend,
          "!!! Mismatch Unit name =  ab c  [ AB C ]"},
         "FAIL"},
    };
    for (const Case& c : cases) {
        // The SCP compare has no "Comparing..." line.
        Texts expected;
        if (std::string(c.file).ends_with(".qcf")) {
            expected.push_back("Comparing...");
        }
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(std::string("Done: ") + c.verdict + "\n\n");
        const Texts log = Compare(c.file, c.body, false);
        EXPECT_EQ(log, expected) << c.name;
    }
}

// After silence the values count as not available, and whatever the file
// says the verdict is FAIL, in both formats.
TEST_F(FanCompare, ACompareAfterSilenceFails) {
    for (const char* file : {"fan.qcf", "fan.scp"}) {
        const std::string body =
            std::string(file).ends_with(".scp")
                ? ":QK200SET [Fan mode] TO <N/A>\r\n:QK200SET [Heater enable] TO <N/A>\r\n"
                  ":QK200SET [Run time] TO <N/A>\r\n:QK200SET [Unit name] TO <N/A>\r\n"
                : ":SET Fan mode=N/D\r\n:SET Heater enable=N/D\r\n:SET Run time=N/D\r\n"
                  ":SET Unit name=N/D\r\n";
        const Texts log = Compare(file, body, true);
        ASSERT_FALSE(log.empty()) << file;
        EXPECT_EQ(log.back(), "Done: FAIL\n\n") << file << ::testing::PrintToString(log);
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "No data is coming from the target: its values count as not "
                            "available."),
                  log.end())
            << file;
        Run(1100);
    }
}

}  // namespace
}  // namespace qx::quexkit2::test
