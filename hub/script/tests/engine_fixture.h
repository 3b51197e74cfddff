// The script engine on a fake clock, with a hub and a window that record
// what the engine does: the fixture of the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "hub/script/script_engine.h"
#include "hub/script/tests/fake_script_host.h"
#include "platform/clock.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"

namespace qx::hub::engine_fixture {

using Bytes = std::vector<std::uint8_t>;

// Supports ScriptEngine unit tests by wiring an engine to a DatumList, a FakeScriptHost over that
// same list, a FakeUi that records each call and a FakeClock that moves only when Tick advances
// it. A test writes a script into the scratch folder through Write or Start, advances it with Tick
// or RunToEnd, then inspects Log, Value and FakeUi's fields. Acknowledge and SetRaw change the
// variables directly, as if frames had arrived. TZ is forced to UTC so that time-dependent script
// output does not depend on the machine. Member order matters: variables, host, ui and clock are
// declared before engine, so they exist when it is built.
struct FakeUi : ScriptUi {
    void SetStatus(const std::string& text) override { status = text; }
    void ShowTarget(std::uint8_t t) override { target = t; }
    void ButtonsChanged() override {}
    void LogChanged(std::size_t) override {}
    void LogDropped(std::size_t count) override { dropped += count; }
    void ShowMessage(const qx::platform::OkBox& box) override {
        boxes.push_back(box.caption + ": " + box.text);
    }
    // Each menu text is recorded, and the reply is whatever menuAnswer holds, which is empty
    // unless a test sets it; AskForParams and ChooseLogFile work the same way.
    std::optional<std::string> ChooseMenu(const std::string& text) override {
        menus.push_back(text);
        return menuAnswer;
    }
    std::optional<std::string> AskForParams(const std::string& params) override {
        asked.push_back(params);
        return paramsAnswer;
    }
    std::optional<std::string> ChooseLogFile() override { return logFile; }
    void PrintText(const std::string& text) override { printed.push_back(text); }
    // Each start records its size, clears earlier items and marks the graph available. Nothing
    // here clears graphAlive, so GraphAvailable stays true after the first start.
    void GraphStart(int w, int h) override {
        graphs.push_back({w, h});
        graphAlive = true;
        items.clear();
    }
    bool GraphAvailable() override { return graphAlive; }
    void GraphAddItem(std::uint32_t colour) override { items.push_back(colour); }
    void GraphSetItemValue(std::size_t i, std::uint32_t v) override { values.push_back({i, v}); }
    void GraphAdvance() override { ++advances; }
    void GraphEnableClose() override { ++closesEnabled; }

    std::string status;
    std::uint8_t target = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> menus, asked, printed;
    std::optional<std::string> menuAnswer, paramsAnswer, logFile;
    std::vector<std::pair<int, int>> graphs;
    bool graphAlive = false;
    std::vector<std::uint32_t> items;
    std::vector<std::pair<std::size_t, std::uint32_t>> values;
    int advances = 0;
    int closesEnabled = 0;
    std::size_t dropped = 0;
};

class EngineTest : public ::testing::Test {
  protected:
    EngineTest() : host(variables), engine(variables, host, ui, clock) {
        // The time zone is set before any test runs, so formatted times of the fake clock come out
        // in UTC.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    std::string Write(const std::string& text, const std::string& name = "test.scr") {
        const std::string path = folder / name;
        qx::kit::WriteFile(path, text);
        return path;
    }
    void Start(const std::string& text, const std::string& params = "",
               std::uint8_t target = 0x45) {
        engine.Start(Write(text), params, target);
    }
    // One 100 ms tick.
    void Tick(int n = 1) {
        // The clock moves 100 ms before each engine tick, so timers that read the clock see the
        // time pass; for example, Tick(5) covers 500 ms.
        for (int i = 0; i < n; ++i) {
            clock.AdvanceMs(100);
            engine.Tick();
        }
    }
    // Ticks until the script completes (at most `limit`); the count.
    int RunToEnd(int limit = 1000) {
        int ticks = 0;
        while (engine.running() && ticks < limit) {
            Tick();
            ++ticks;
        }
        return ticks;
    }
    // The finished log lines (the open last line left out).
    std::vector<std::string> Log() {
        // An empty last line is the open line that has not been finished yet. An empty first line
        // is dropped too, so tests compare only written lines.
        std::vector<std::string> lines = engine.logLines();
        if (!lines.empty() && lines.back().empty()) {
            lines.pop_back();
        }
        if (!lines.empty() && lines.front().empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }
    std::string Value(const std::string& name) {
        auto vars = variables.Lock();
        RVCDatum* d = vars.FindDatum(name);
        return d ? d->FormatValue() : "<none>";
    }
    // An acknowledgement from `node` to `writer` of `dgn` with `code` (0 a
    // positive one); `reservedWriter`: an older module's form, writer FF.
    void Acknowledge(std::uint8_t node, std::uint8_t writer, std::uint32_t dgn, std::uint8_t code,
                     bool reservedWriter = false) {
        rvc::CookedFrameRecord record;
        record.dgn = 0xE800 + writer;
        record.source = node;
        record.length = 8;
        const std::uint8_t data[8] = {code,
                                      0xFF,
                                      0xFF,
                                      0xFF,
                                      reservedWriter ? std::uint8_t{0xFF} : writer,
                                      static_cast<std::uint8_t>(dgn),
                                      static_cast<std::uint8_t>(dgn >> 8),
                                      static_cast<std::uint8_t>(dgn >> 16)};
        std::copy(std::begin(data), std::end(data), record.data.begin());
        variables.OnFrame(record);
    }
    // Expects the name to be defined already. The raw value is set under the lock without any
    // frame being decoded.
    void SetRaw(const std::string& name, std::uint32_t raw) {
        auto vars = variables.Lock();
        vars.FindDatum(name)->rawValue = raw;
    }

    qx::kit::ScratchDir folder;
    DatumList variables;
    FakeScriptHost host;
    FakeUi ui;
    qx::platform::FakeClock clock{1'773'316'800, 10'000};  // Thu 2026-03-12 12:00:00 UTC
    ScriptEngine engine;
};

}  // namespace qx::hub::engine_fixture
