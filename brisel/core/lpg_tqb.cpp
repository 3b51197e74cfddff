/*
 * Builds and sends the LPG and TQB dialogs' frames through the shared session `c_`, and turns its
 * ModuleState into display texts. LpgCore reads tank slot 3 only, while TqbCore covers slots 0 to
 * 2. TqbCore's `countdown_` is reset by Open and by each change, and its Tick turns that countdown
 * into a re-query and then a reload of the size boxes.
 */
#include "brisel/core/lpg_tqb.h"

#include <array>
#include <cstdio>

#include "brisel/core/module_limits.h"
#include "brisel/core/tanks.h"
#include "brisel/core/text_format.h"
#include "brisel/core/typed_number.h"

namespace qx::brisel {

// Each tick asks again, so the view shows slot 3's latest report.
LpgCore::View LpgCore::Tick() const {
    c_.Send(Built(kRequestDgn, {0xB7, 0xFF, 0x01}));
    c_.Send(Command(0xEB));
    const auto& t = c_.state.TankStatus[3];
    return {UnsignedText(t.Level), UnsignedText(t.Resolution), TankGallonsText(t),
            UnsignedText(t.RawCounts), TankSizeText(t)};
}

// An empty result means the size was sent; otherwise the text says the typed value was refused.
std::string LpgCore::SetSize(const std::string& gallons) const {
    const auto frame = TankSizeFrame(3, gallons);
    if (!frame) {
        return TypedRefusal(kTankSizeField);
    }
    SendTankSize(c_, 3, *frame);
    return {};
}

// `full` chooses only the middle byte; the other two bytes stay fixed.
void LpgCore::Calibrate(bool full) const {
    c_.Send(
        Built(kTankCalibrationDgn, {0x03, static_cast<std::uint8_t>(full ? 0x64 : 0x00), 0x64}));
}

void LpgCore::SenderDefaults(std::uint8_t set) const {
    c_.Send(Built(kCommandDgn, {0xF3, 0xFF, set}));
}

void TqbCore::Queries() const {
    for (std::uint8_t code : std::to_array<std::uint8_t>({0xF4, 0xEC, 0xEB})) {
        c_.Send(Command(code));
    }
}

// Queries again only while one of these three values is still unreported.
void TqbCore::AskMissing() const {
    const ModuleState& s = c_.state;
    if (!s.Flags.TqbBoardRevision.received() || !s.TankStatus[0].Level.received() ||
        !s.TankStatus[0].RawCounts.received()) {
        Queries();
    }
}

void TqbCore::Open() {
    countdown_ = 5;
    Queries();
}

// Trace from Open (5): ticks 1 to 3 only count down to 2; tick 4 queries and refreshes; tick 5
// reaches 0 and reloads the sizes. At 0 nothing more happens until the countdown is set again.
TqbCore::Step TqbCore::Tick() {
    Step step;
    if (countdown_ == 2) {
        Queries();
        step.refreshLive = true;
    }
    if (countdown_ != 0 && --countdown_ == 0) {
        step.reloadSizes = true;
    }
    return step;
}

TqbCore::Live TqbCore::LiveView() const {
    Live v;
    for (int i = 0; i < 3; ++i) {
        const auto& t = c_.state.TankStatus[i];
        v.level[i] = UnsignedText(t.Level);
        v.gallons[i] = TankGallonsText(t);
        v.counts[i] = UnsignedText(t.RawCounts);
    }
    // The sensor count is read from slot 1's Resolution alone.
    v.sensors = UnsignedText(c_.state.TankStatus[1].Resolution);
    v.revision = ReceivedText(c_.state.Flags.TqbBoardRevision, RevisionText);
    return v;
}

std::array<std::string, 3> TqbCore::Sizes() const {
    std::array<std::string, 3> sizes;
    for (int i = 0; i < 3; ++i) {
        // Litres become gallons, with no decimals, padded to four characters.
        sizes[i] = ReceivedText(c_.state.TankStatus[i].TankSize, [](std::uint16_t litres) {
            return Formatted("%4.0f", litres * kGallonsPerLitre);
        });
    }
    return sizes;
}

void TqbCore::Sensors(bool up) {
    // The countdown is set before any refusal, so the dialog re-reads even when nothing is sent.
    countdown_ = 3;
    const Byte& count = c_.state.TankStatus[1].Resolution;
    const auto base = c_.StepBase(count, "Number of Sensors");
    if (!base) {
        return;
    }
    constexpr limits::StepRule kRule{
        limits::kTqbSensorsMin, limits::kTqbSensorsMax, 1,
        limits::AtEnd::kRefuse, limits::AtEnd::kRefuse, limits::PullIn::kFromAbove};
    const auto next = limits::Next(kRule, *base, up);
    if (!next) {
        return;
    }
    const auto v = static_cast<std::uint8_t>(*next);
    // The same count goes to each of the three tanks.
    for (std::uint8_t i = 0; i < 3; ++i) {
        c_.Send(Built(kTankCalibrationDgn, {i, 0xFF, v}));
    }
}

void TqbCore::Revision(bool up) {
    countdown_ = 5;
    const Byte& revision = c_.state.Flags.TqbBoardRevision;
    const auto base = c_.StepBase(revision, "Board Revision");
    if (!base) {
        return;
    }
    const auto r = limits::Next(
        {0, limits::kTqbRevision, 1, limits::AtEnd::kRefuse, limits::AtEnd::kRefuse}, *base, up);
    if (!r) {
        return;
    }
    // The unlock frame goes out just before the revision command.
    c_.SendUnlock();
    c_.Send(Command(0xF5, 7, static_cast<std::uint8_t>(*r)));
}

std::string TqbCore::SetSize(int tank, const std::string& gallons) {
    countdown_ = 3;
    const auto frame = TankSizeFrame(static_cast<std::uint8_t>(tank), gallons);
    if (!frame) {
        return TypedRefusal(kTankSizeField);
    }
    SendTankSize(c_, static_cast<std::uint8_t>(tank), *frame);
    return {};
}

void TqbCore::DryCalibrate() const {
    for (std::uint8_t i = 0; i < 3; ++i) {
        c_.Send(Built(kTankCalibrationDgn, {i, 0x00}));
    }
}

std::string RevisionText(std::uint8_t revision) {
    std::string text = "Rev #";
    // Overwrites the '#', so 0 gives "Rev A" and 1 gives "Rev B".
    text[4] = static_cast<char>('A' + revision);
    return text;
}

}  // namespace qx::brisel
