// The main window's pump with every feature dialog open, offscreen: the
// hub link delivers a busy bus's frames (100 records every 20 ms, 5,000 a
// second, more than a 250 kbit/s bus carries), every dialog polls and
// refreshes on its own timer, and the pump's ticks are timed. Reported:
// the mean and the largest gap between two pump ticks (the pace is 20 ms)
// and the share of the time the window thread was busy.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "brisel/app/genstart_dlg.h"
#include "brisel/app/main_window.h"
#include "brisel/core/tests/brisel_fixture.h"
#include "platform/ui/dialog_units.h"

using namespace qx::brisel;
using namespace qx::platform;

namespace {

QApplication& App() {
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "qx_brisel_pace_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_PumpPaceWithEveryDialogOpen(benchmark::State& state) {
    App();
    qx::brisel::test::FakeHub hub;
    CBriselDlg window(hub, qx::brisel::MainConfig{{0xFA, 0xFA}, "KV2pace", {}});
    const auto reply = qx::mailslot::EncodeClientRegistered(7);
    hub.Queue({reply.begin(), reply.end()});
    window.logic().ToggleShowAll();
    window.show();
    int dialogs = 0;
    for (const auto& info : qx::brisel::MainButtons()) {
        if (info.button == qx::brisel::MainButton::Features) {
            continue;  // window-modal: opened last, over the others
        }
        window.button(info.button)->click();
        if (QDialog* dialog = window.dialog(info.button)) {
            ++dialogs;
            if (auto* genStart = dynamic_cast<GenStartDlg*>(dialog)) {
                for (const auto& row : qx::brisel::CriterionRows()) {
                    if (row.settings != 0) {
                        FindControlAs<QPushButton>(genStart, row.settings)->click();
                        ++dialogs;
                    }
                }
            }
        }
    }
    window.button(qx::brisel::MainButton::Features)->click();
    ++dialogs;

    // Arg 1: one record in five is a criterion status, each of which writes a
    // log line (about 1,000 lines a second); arg 0: status frames alone.
    std::vector<std::vector<std::uint8_t>> mix = {
        qx::brisel::test::CookedRecord(0xEFF9, {0xF0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}),
        qx::brisel::test::CookedRecord(0x1FFDC, {1, 2, 3, 4, 5, 6, 7, 8}),
        qx::brisel::test::CookedRecord(0x1FFB7, {1, 50, 100, 3, 0, 151, 0, 0xFF}),
        qx::brisel::test::CookedRecord(0x1FFFF, {31, 1, 5, 1, 14, 7, 9, 0xFF}),
        qx::brisel::test::CookedRecord(0x1FF9C, {5, 0x20, 0x25, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    if (state.range(0) != 0) {
        mix.push_back(qx::brisel::test::CookedRecord(0x1FEFE, {1, 0xF5, 0xFF, 1, 2, 3, 4, 5}));
    }
    QTimer feed;
    std::size_t next = 0;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (int i = 0; i < 100; ++i) {
            hub.Queue(mix[next++ % mix.size()]);
        }
        // What the program wrote (polls, commands) is not kept for ever.
        hub.written.clear();
    });
    feed.start(20);

    QElapsedTimer clock;
    qint64 last = -1;
    qint64 sumGap = 0;
    qint64 maxGap = 0;
    qint64 gaps = 0;
    QObject::connect(&window.pumpTimer(), &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) {
            sumGap += now - last;
            maxGap = std::max(maxGap, now - last);
            ++gaps;
        }
        last = now;
    });
    clock.start();
    {
        // The dialogs' first paint and polls are not the pace.
        QEventLoop warmUp;
        QTimer::singleShot(300, &warmUp, &QEventLoop::quit);
        warmUp.exec();
    }
    last = -1;
    sumGap = maxGap = gaps = 0;
    const std::clock_t cpuStart = std::clock();
    qint64 busy = 0;
    qint64 total = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        QElapsedTimer run;
        run.start();
        loop.exec();
        total += run.nsecsElapsed();
    }
    // The thread's own CPU time stands for the busy time.
    busy = static_cast<qint64>(std::clock() - cpuStart) * (1'000'000'000 / CLOCKS_PER_SEC);
    state.counters["dialogs_open"] = dialogs;
    state.counters["pump_ticks"] = static_cast<double>(gaps);
    state.counters["pace_mean_ms"] = gaps > 0 ? sumGap / 1e6 / gaps : 0;
    state.counters["pace_max_ms"] = maxGap / 1e6;
    state.counters["cpu_share"] = total > 0 ? static_cast<double>(busy) / total : 0;
    window.pumpTimer().stop();
    feed.stop();
}
BENCHMARK(BM_PumpPaceWithEveryDialogOpen)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
