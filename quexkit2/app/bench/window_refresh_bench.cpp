// Quexkit2's main window with 1,000 settings rows, offscreen: opening it
// on a 2,000-line definition, and its half-second refresh of both lists
// when every row's value has changed and when none has.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/scp_datum_box.h"
#include "quexkit2/core/log_holder.h"
#include "quexkit2/core/module_definition.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/fake_window_prompter.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/tests/model_fixture.h"
#include "toolkit/ui/datum_box.h"

using namespace qx::toolkit;

namespace {

// 1,000 settings rows and 1,000 report rows: 2,000 lines.
std::string Definition() {
    // One SOURCEADDRESS line, then a SET and a REP row for each index; the index in each title
    // keeps the 1,000 rows of each kind distinct.
    std::string text = "SOURCEADDRESS F9\n";
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        text += "SET 8 \"Mode " + n +
                "\" \"#0=Off#1=Low#2=High\" \"0EF## 02 2\" \"0EFF9:82 [B2]\" 1 0\n";
        text += "REP 8 \"Volts " + n + "\" \"%.2f V\" \"\" \"0EFF9:81 [B2]\" 0.05 0\n";
    }
    return text;
}

// The window's parts are fakes; the constructor writes the definition into a scratch folder, and
// Open builds and shows the window on it.
struct Window {
    Window() {
        g.globals.message_sender = &scheduler;
        qx::kit::WriteFile(path, Definition());
    }
    // Resetting here removes the dialog before any member goes, including path and scratch, which
    // are declared after it and would otherwise be destroyed first.
    ~Window() { dialog.reset(); }
    void Open() {
        qx::quexkit2::CQuexkit2Dlg::Parts parts;
        parts.prompter = &prompts;
        parts.files = &files;
        parts.definition = &definition;
        parts.log = &holder;
        dialog = std::make_unique<qx::quexkit2::CQuexkit2Dlg>(parts, path);
        dialog->show();
        QApplication::processEvents();
    }
    // The first data byte picks the rows a frame answers: 0x82 the settings rows ("0EFF9:82"),
    // 0x81 the report rows ("0EFF9:81"); value % 3 keeps the setting among its three named
    // choices.
    void Frames(std::uint8_t value) {
        auto lock = LockModel();
        g.master.DeliverFrame(FrameRecord(CookedRecord(
            0x0EFF9, 0x11,
            {0x82, static_cast<std::uint8_t>(value % 3), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
        g.master.DeliverFrame(FrameRecord(
            CookedRecord(0x0EFF9, 0x11, {0x81, value, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    }
    void Refresh() {
        dialog->settings()->RefreshAll();
        dialog->report()->RefreshAll();
        QApplication::processEvents();
    }

    ModelGlobals g{0x11};
    MessageSender scheduler{nullptr};
    qx::quexkit2::LogHolder holder;
    qx::quexkit2::ModuleDefinition definition;
    qx::rig::FakeWindowPrompter prompts;
    qx::rig::FakeFileChooser files;
    std::unique_ptr<qx::quexkit2::CQuexkit2Dlg> dialog;
    qx::kit::ScratchDir scratch;
    std::string path = scratch / "bench.def";
};

// One QApplication for the process, made on the first call; argc and argv are static because the
// application keeps using them while it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void BM_OpenWindowOn2000LineDefinition(benchmark::State& state) {
    App();
    // The Window is made inside the loop, so each iteration also times writing the file and
    // tearing the window down.
    for (auto _ : state) {
        Window w;
        w.Open();
        benchmark::DoNotOptimize(w.dialog->settings()->count());
    }
}
BENCHMARK(BM_OpenWindowOn2000LineDefinition)->Unit(benchmark::kMillisecond);

void BM_RefreshEveryRowChanged(benchmark::State& state) {
    App();
    Window w;
    w.Open();
    std::uint8_t value = 0;
    for (auto _ : state) {
        // Each value differs from the last, even where the uint8_t wraps (255 gives 55, then 0
        // gives 0), so every row changes each iteration.
        w.Frames(++value % 200);
        w.Refresh();
    }
}
BENCHMARK(BM_RefreshEveryRowChanged)->Unit(benchmark::kMillisecond);

void BM_RefreshNothingChanged(benchmark::State& state) {
    App();
    Window w;
    w.Open();
    // Before timing, the rows already show these values, so each timed refresh finds nothing
    // changed.
    w.Frames(1);
    w.Refresh();
    for (auto _ : state) {
        w.Refresh();
    }
}
BENCHMARK(BM_RefreshNothingChanged)->Unit(benchmark::kMillisecond);

}  // namespace
