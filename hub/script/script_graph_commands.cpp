// The graph window's commands: GRAPHSTART, GRAPHITEM and GRAPHADVANCE.
#include "hub/script/script_engine.h"
#include "toolkit/link/notice_text.h"

#include <algorithm>
#include <cmath>

namespace qx::hub {

using script::TakeWord;
using script::ToUpper;

void ScriptEngine::CmdGraphStart(std::string_view rest, int) {
    // Kept before TakeWord consumes rest, so the warning quotes the whole line.
    const std::string_view line = rest;
    if (graphOpen_) {
        ui_.GraphEnableClose();
    }
    const long x = script::ReadInteger(TakeWord(rest));
    const long y = script::ReadInteger(TakeWord(rest));
    // Each side is clamped to 1..kMaxGraphSize and any change is logged, so "GRAPHSTART 100 0"
    // draws a graph 100 by 1.
    const int width = static_cast<int>(std::clamp(x, 1L, static_cast<long>(kMaxGraphSize)));
    const int height = static_cast<int>(std::clamp(y, 1L, static_cast<long>(kMaxGraphSize)));
    if (width != x || height != y) {
        logSink_.AppendLine(toolkit::kJoinedText<"WARNING: Graph size kept within 1 to ",
                                                 toolkit::NumberText<kMaxGraphSize>(),
                                                 " in GRAPHSTART">.chars +
                            std::string(line));
    }
    ui_.GraphStart(width, height);
    graphOpen_ = true;
    // A new graph starts with no items; slots left from an earlier graph are overwritten as items
    // are added.
    graphItemCount_ = 0;
}

void ScriptEngine::CmdGraphItem(std::string_view rest, int) {
    // Items past kGraphSlots, or items given with no open graph, are ignored without a log.
    if (!graphOpen_ || !ui_.GraphAvailable() || graphItemCount_ == kGraphSlots) {
        return;
    }
    const std::string name = ToUpper(TakeWord(rest));
    // Bounds a single-precision number can hold.
    constexpr double kBound = 1e38;
    // Bounds are truncated toward zero, so 10.7 gives 10, and held within ±1e38 so that the float
    // casts below fit.
    const double low = std::clamp(std::trunc(script::ReadDecimal(TakeWord(rest))), -kBound, kBound);
    const double high =
        std::clamp(std::trunc(script::ReadDecimal(TakeWord(rest))), -kBound, kBound);
    std::shared_ptr<RVCDatum> datum = variables_.Lock().FindShared(name);
    if (!datum) {
        logSink_.AppendLine(name + " not defined for graphing.");
        return;
    }
    // Written as a negation so that a NaN bound is refused too; equal or reversed bounds add
    // nothing, silently.
    if (!(high > low)) {
        return;
    }
    graphSlots_[graphItemCount_] = {datum, static_cast<float>(low), static_cast<float>(high)};
    ui_.GraphAddItem(kGraphColours[graphItemCount_]);
    ++graphItemCount_;
}

void ScriptEngine::CmdGraphAdvance(std::string_view, int) {
    if (!graphOpen_ || graphItemCount_ == 0 || !ui_.GraphAvailable()) {
        return;
    }
    std::vector<std::optional<std::uint32_t>> values;
    {
        // Numbers are read under the variables' lock and sent to the window only after the lock is
        // released.
        auto vars = variables_.Lock();
        for (std::size_t i = 0; i < graphItemCount_; ++i) {
            const GraphSlot& slot = graphSlots_[i];
            // A variable deleted by LOOP leaves its slot idle, and so does
            // one whose frames have stopped: no old value is plotted as new.
            const std::shared_ptr<RVCDatum> datum = slot.variable.lock();
            if (!datum || datum->ageing.stale()) {
                values.emplace_back();
                continue;
            }
            const float v = datum->GetNumber();
            // This gives a percent of the range. With bounds 10 and 15, a value of 12.5 gives 100
            // / 5 × 2.5 = 50. Values past the top bound give more than 100.
            const float s = (100.0f / (slot.upperBound - slot.lowerBound)) * (v - slot.lowerBound);
            // Zero, negative and NaN give 0. 4294967040 is the largest float below 2^32, so
            // anything at or above it becomes the top of the uint32 range and the cast never
            // overflows.
            values.emplace_back(!(s > 0.0f)          ? 0u
                                : s >= 4294967040.0f ? 0xFFFFFFFFu
                                                     : static_cast<std::uint32_t>(s));
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            ui_.GraphSetItemValue(i, *values[i]);
        }
    }
    ui_.GraphAdvance();
}

}  // namespace qx::hub
