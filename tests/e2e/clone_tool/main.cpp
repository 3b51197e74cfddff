// A small tool on the framework for the clone end-to-end test: the main
// thermostat's settings in an item list, driven by lines on standard input
// ("save PATH", "load PATH", "compare PATH", "status", "quit") and reporting every
// program-log line on standard output as "LOG " and the line (line feeds
// inside a line written as "\n").
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "caldrin/dictionary/main_dictionary.h"
#include "platform/process.h"
#include "toolkit/clone/item_list.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/tool_app.h"

using namespace qx::caldrin;

using namespace qx::toolkit;

namespace {

std::atomic<bool> stop{false};

// Set by the SIGTERM handler and by the "quit" command. The main loop checks it once per 50 ms
// tick, so a stop takes effect only after that tick's commands and draining are done.
void Print(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else {
            line.push_back(c);
        }
    }
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Passed to the app as its log, so every program-log line reaches standard output with the "LOG "
// prefix.
struct StdoutLog : LogSink {
    void AppendLogLine(const std::string& line) override { Print("LOG " + line); }
};

class CloneToolApp : public QXToolApp {
  public:
    std::unique_ptr<MainDictionary> dictionary;

  protected:
    // The app keeps the dictionary so main can look items up by name. Main resets it under the
    // model lock before calling Shutdown.
    void MakeDictionaries() override { dictionary = InstallMainDictionary(globals()); }
};

// Reports its text and items as "STUCK" lines. ItemCount returns the size of the last list given
// to SetItems, and TakeButtons returns an empty Buttons value.
class ReportedStuckDialog : public StuckStageDialog {
  public:
    void SetText(const std::string& text) override { Print("STUCK " + text); }
    int ItemCount() const override { return count_; }
    void SetItems(const std::vector<std::string>& items) override {
        count_ = static_cast<int>(items.size());
        for (const auto& item : items) {
            Print("STUCK-ITEM " + item);
        }
    }
    Buttons TakeButtons() override { return {}; }

  private:
    int count_ = 0;
};

// One object serves as all four window roles given to the item list. Choose answers any file
// request with the path taken from the current command, which is an empty string rather than no
// answer when the command had none. Ask prints the question and always answers Ok.
struct Windows : qx::platform::FileChooser, qx::platform::Prompter, EditDialogs, ItemListHost {
    explicit Windows(ManualPoster& p) : poster(p) {}
    std::optional<std::string> Choose(const qx::platform::FileRequest& /*request*/) override {
        return path;
    }
    qx::platform::BoxAnswer Ask(const qx::platform::BoxRequest& box) override {
        Print("ASK " + box.text);
        return qx::platform::BoxAnswer::Ok;
    }
    EditAnswer AskValue(const std::string&, const std::string&,
                        const std::vector<std::string>&) override {
        return {};
    }
    void ShowChildList(Datum* /*item*/) override {}
    std::unique_ptr<StuckStageDialog> CreateStuckStageDialog() override {
        return std::make_unique<ReportedStuckDialog>();
    }
    void EnableControl(int /*id*/, bool /*enable*/) override {}
    void ClearLog() override { Print("LOG-CLEARED"); }
    ManualPoster& poster;
    std::string path;
};

// Lines typed so far; false once standard input has ended.
bool ReadCommands(std::string& pending, std::vector<std::string>& lines, int timeout_ms) {
    // Polls standard input for at most timeout_ms. A timeout or poll failure counts as input still
    // open, so this call also serves as the loop's pacing wait.
    pollfd fd{0, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) {
        return true;
    }
    char buffer[512];
    // A return of zero means end of input and a negative return is a read error; both end the
    // tool.
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    // Only complete lines are moved out, and a trailing fragment waits in pending for a later
    // read. For example, pending "save a\nsta" yields "save a" and keeps "sta".
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The handler only sets the flag, so shutdown still runs the cleanup at the end of main.
    // SIGPIPE is ignored so that a closed reader of standard output does not end the process.
    std::signal(SIGTERM, [](int) { stop = true; });
    std::signal(SIGPIPE, SIG_IGN);
    ManualPoster poster;
    StdoutLog log;
    CloneToolApp app;
    QXToolApp::Options options;
    options.program_tag = "CLONETEST";
    options.poster = &poster;
    options.log = &log;
    app.InitInstance(qx::platform::ProgramCommandLine(argc, argv), options);

    Windows windows(poster);
    auto list = std::make_unique<ItemList>(
        ItemList::Form::kReport, ItemList::Windows{&windows, &windows, &windows, &windows});
    list->SetProgram("CLONETEST", "1.0.0");
    list->SetRebootDevice(app.globals().target_record);
    std::vector<std::unique_ptr<Datum>> items;
    {
        auto lock = LockModel();
        // The thermostat's zone 1; the operating mode goes in first.
        const struct {
            const char* name;
            std::uint8_t stage;
        } rows[] = {{"thOpMode", 1},
                    {"thFanMode", 0},
                    {"thFanSpeed", 0},
                    {"thHeatSetPt", 0},
                    {"thCoolSetPt", 0}};
        // Each row becomes an item looked up with Fixed(1) and given its stage. It is then
        // registered with the master parser and added to the list. The vector keeps ownership
        // while the parser and the list hold raw pointers.
        for (const auto& row : rows) {
            auto item = app.dictionary->Lookup(row.name, {Fixed(1)});
            item->SetStage(row.stage);
            app.globals().master_parser->AddReceiver(item.get());
            list->AddItem(item.get());
            Print("ITEM " + item->GetTitle());
            items.push_back(std::move(item));
        }
    }
    // The list is complete: records may reach the items now.
    app.globals().hub->EnableDelivery();
    Print("READY");

    std::string pending;
    std::vector<std::string> commands;
    int ticks = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
        // The deadline advances from a fixed start, so the ticks keep their 50 ms schedule even
        // when one tick runs long.
        next += std::chrono::milliseconds(50);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            next - std::chrono::steady_clock::now());
        // When a tick overran, the remaining wait is negative. It is clamped to zero because a
        // negative poll timeout would block with no limit.
        if (!ReadCommands(pending, commands, static_cast<int>(std::max<long>(wait.count(), 0)))) {
            break;
        }
        for (const std::string& command : commands) {
            // The verb is the text before the first space, and the rest becomes the path. For
            // example, "load /tmp/a" gives verb load and path /tmp/a, while "status" gives an
            // empty path.
            const std::size_t blank = command.find(' ');
            const std::string verb = command.substr(0, blank);
            windows.path = blank == std::string::npos ? "" : command.substr(blank + 1);
            if (verb == "save") {
                list->OnSaveRequested();
            } else if (verb == "load") {
                list->StartClone(true);
            } else if (verb == "compare") {
                list->OnCompareRequested(true);
            } else if (verb == "status") {
                // Counters and values are read under the model lock. The output is one STATUS
                // line, then one VALUE line per item in row order.
                auto lock = LockModel();
                const QXMasterParser* master = app.globals().master_parser;
                Print("STATUS updates " + std::to_string(master->RecentUpdates()) + " changes " +
                      std::to_string(master->RecentSettingChanges()) + " state " +
                      std::to_string(app.globals().hub->state()));
                for (const auto& item : items) {
                    Print("VALUE " + item->GetTitle() + "=" + item->FormatValue());
                }
            } else if (verb == "quit") {
                stop = true;
            }
        }
        commands.clear();
        // Posted work is drained both before and after RequestNext. Every tenth tick, about every
        // 500 ms, all items are also refreshed.
        poster.Drain();
        list->RequestNext();
        if (++ticks % 10 == 0) {
            list->RefreshAll();
        }
        poster.Drain();
    }
    {
        // The dictionary is released under the model lock before Shutdown, and the list is
        // destroyed last.
        auto lock = LockModel();
        app.dictionary.reset();
    }
    app.Shutdown();
    list.reset();
    return 0;
}
