// How fast the terminal window takes a node's text: frames of up to eight
// characters appended to a window that already holds its million
// characters, so that every append also pays for trimming the oldest text.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tellmar/app/terminal_box.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "terminal_append_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void Fill(qx::tellmar::TerminalBox& box, bool lineEnds) {
    const std::string chunk(lineEnds ? 998 : 1000, 'x');
    for (int total = 0; total < qx::tellmar::TerminalBox::kMaxCharacters; total += 1000) {
        box.AppendText(lineEnds ? chunk + "\r\n" : chunk);
    }
}

// Arg 0: lines of text with line ends; 1: a node that never ends a line.
void BM_AppendFrame(benchmark::State& state) {
    App();
    const bool lineEnds = state.range(0) == 0;
    qx::tellmar::TerminalBox box(std::make_unique<qx::tellmar::TerminalParser>(0x42, nullptr),
                                 nullptr);
    box.resize(640, 400);
    box.show();
    Fill(box, lineEnds);
    const std::string frame = lineEnds ? "status\r\n" : "abcdefgh";
    for (auto _ : state) {
        box.AppendText(frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chars"] = box.document()->characterCount();
}
BENCHMARK(BM_AppendFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
