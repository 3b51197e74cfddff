// The fan controller's definition against the simulated fan controller:
// what the module reports shows in the rows, and what the rows write the
// module applies. Frames travel between the items and the simulated bus
// the way the hub would carry them (cooked records in, send-from-address
// messages out), without the hub.
#include <gtest/gtest.h>

#include <sstream>

#include <unistd.h>

#include "definition_fixture.h"
#include "platform/prompts.h"
#include "quexkit2/core/scp_settings.h"
#include "rvc/j1939.h"
#include "sim/devices/fan_controller.h"
#include "sim/tests/sim_test.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/model/target_watch.h"

using namespace qx::toolkit;

namespace quexkit2::test {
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
            }
            tool.messages.clear();
        }
    }
    // The bus runs and the window refreshes every half second: the quiet
    // watch's lines are kept in `said`.
    void RunWatched(unsigned ms) {
        for (unsigned done = 0; done < ms; done += 500) {
            Run(500);
            if (const auto line =
                    watch.Watch(now, *master, TargetQuietWatch::Forget::kRefreshing)) {
                said.push_back(*line);
            }
        }
    }
    // Puts a send-from-address message on the bus as the hub would.
    void Write(const Bytes& message) {
        ASSERT_GE(message.size(), 9u);
        std::uint32_t dgn = message[2] | (message[3] << 8) | (message[4] << 16);
        std::uint8_t destination = 0xFF;
        if (j1939::IsDestinationSpecific(dgn)) {
            destination = j1939::DestinationOf(dgn);
            dgn &= ~0xFFu;
        }
        tool.Send(dgn, destination, Bytes(message.begin() + 9, message.end()), now);
        Run(100);
    }
    void Edit(const std::string& title, const std::string& text) {
        ASSERT_TRUE(Row(title).SetFromText(text)) << title;
        Write(Row(title).setter()->BuildMessage());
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
                Write(row->setter()->BuildMessage());
            }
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

    Write(Row("Restore defaults").setter()->BuildMessage());
    EXPECT_EQ(Row("Fan mode").FormatValue(), "Low");
    EXPECT_EQ(Row("Unit name").FormatValue(), "FAN-01");
    EXPECT_EQ(Row("Run time").FormatValue(), "300 min");

    Write(definition->periodic_senders()[0].sender->setter()->BuildMessage());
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
    std::istringstream prefix(":QK200SET [none] TO <1>\n");
    scp.Load(prefix, definition->settings_rows(), false);
    const Texts before = Shown();
    g.Logged().clear();

    std::ostringstream saved;
    const Texts left_out = scp.Write(saved, definition->settings_rows());
    EXPECT_EQ(saved.str(),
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
    std::istringstream load(saved.str());
    scp.Load(load, definition->settings_rows(), false);
    WritePending();
    EXPECT_EQ(fan.heater(), 0);
    EXPECT_EQ(fan.runTime(1), 300);
    EXPECT_EQ(fan.unitName(), "NEW") << "not saved, so not loaded: never an altered text";
    std::istringstream compare(saved.str());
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

    struct Files final : qx::platform::FileChooser {
        std::optional<std::string> Choose(const qx::platform::FileRequest&) override {
            return path;
        }
        std::string path;
    } files;
    ItemList list(ItemList::Form::kMultiColumn, {&files});
    for (Datum* row : definition->settings_rows()) {
        list.AddItem(row);
    }
    g.Logged().clear();
    std::ostringstream saved;
    list.WriteCloneSettings(saved);
    EXPECT_EQ(saved.str(), ":SET Fan mode=Low\r\n:SET Unit name=FAN-01\r\n");
    EXPECT_EQ(g.Logged(),
              (Texts{"WARNING  Conflict in values for Fan mode",
                     "Error: Run=time was not saved: its title holds \"=\".", "CloneFile Saved"}));

    Edit("Fan mode", "High");
    Edit("Unit name", "NEW");
    const qx::kit::ScratchDir dir;
    files.path = dir / "fan.qcf";
    qx::kit::WriteFile(files.path, saved.str());
    list.StartClone(false);
    list.LoadCloneStage(0);
    WritePending();
    EXPECT_EQ(fan.fanMode(), 1);
    EXPECT_EQ(fan.unitName(), "FAN-01");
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
    RunWatched(4500);
    EXPECT_TRUE(said.empty()) << said.front();
    RunWatched(2000);
    EXPECT_EQ(said, Texts{TargetQuietWatch::kQuietLine});
    EXPECT_EQ(shown(), (Texts{"Supply voltage=N/D", "Fault=N/D", "Fan mode=N/D",
                              "Heater enable=N/D", "Run time=N/D", "Unit name=N/D", "Build=42"}));

    // Saved now, the forgotten settings are left out and named (SCP) or
    // written as not available (QCF), never with the values last seen.
    ScpSettings scp;
    std::istringstream prefix(":QK200SET [none] TO <1>\n");
    scp.Load(prefix, definition->settings_rows(), false);
    std::ostringstream scp_file;
    const Texts left_out = scp.Write(scp_file, definition->settings_rows());
    EXPECT_EQ(scp_file.str(), "");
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
    std::ostringstream qcf_file;
    list.WriteCloneSettings(qcf_file);
    EXPECT_EQ(qcf_file.str().find("Low"), std::string::npos) << qcf_file.str();
    EXPECT_EQ(qcf_file.str().find("FAN-01"), std::string::npos) << qcf_file.str();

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
    RunWatched(6000);
    EXPECT_EQ(said, Texts{TargetQuietWatch::kQuietLine});
    for (const char* title : titles) {
        EXPECT_EQ(Row(title).FormatValue(), "N/D") << title;
    }
}

}  // namespace
}  // namespace quexkit2::test
