// Start to first window: the catalogue, the main window with its three
// pages and its first paint, as Vontar makes them after its mailslots are
// open (offscreen). The application object itself is made once, outside
// the timed loop; its cost is reported as a counter.
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/clock.h"
#include "vontar/app/main_window.h"

using namespace qx::vontar;

namespace {

double gApplicationMs = 0;

QApplication& App() {
    static int argc = 1;
    static char name[] = "qx_vontar_start_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QElapsedTimer timer;
        timer.start();
        auto* made = new QApplication(argc, argv);
        gApplicationMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        return made;
    }();
    return *app;
}

struct NoRecords : qx::vontar::RecordSource {
    std::optional<std::vector<std::uint8_t>> ReadRecord() override { return std::nullopt; }
};

struct Sink : qx::vontar::HubWriter {
    void WriteToHub(std::span<const std::uint8_t>) override {}
};

struct NoFiles : ClonePaths {
    std::optional<std::string> SavePath(QWidget*) override { return std::nullopt; }
    std::optional<std::string> OpenPath(QWidget*) override { return std::nullopt; }
};

void BM_MainWindowToFirstPaint(benchmark::State& state) {
    App();
    NoRecords records;
    Sink sink;
    NoFiles files;
    for (auto _ : state) {
        qx::vontar::VontarContext context;
        context.targetAddress = 0x80;
        context.hub = &sink;
        context.clock = &qx::platform::SystemClock::Instance();
        auto window = std::make_unique<CVontarDlg>(context, records, "PX3000000", files);
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->grab());
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["application_ms"] = gApplicationMs;
}
BENCHMARK(BM_MainWindowToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
