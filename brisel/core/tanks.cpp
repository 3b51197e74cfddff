/*
 * Builds the tank dialog's views from the module state and turns its button presses into
 * calibration frames. Each tick sends the same four polls and counts down to the next reload of
 * the editable boxes, and every command that sends something sets that countdown to 5. The size,
 * dry-point and dry-count commands go out as single frames, while the geometry goes out as one
 * long message. Typed text is checked against its TypedField before any byte is built, so a
 * refusal sends nothing and leaves the countdown as it was.
 */
#include "brisel/core/tanks.h"

#include <cstdio>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

// Control ids of the three tank columns, in TankColumn's field order; TankColumns hands out this
// table.
constexpr TankColumn kColumns[] = {
    {1161, 1162, 1163, 1164, 1147, 1159, {1125, 1126, 1127, 1128}, 1160, 1144, 1603, 1604, 1141},
    {1167, 1168, 1169, 1170, 1148, 1165, {1129, 1130, 1131, 1132}, 1166, 1145, 1605, 1606, 1142},
    {1173, 1174, 1175, 1176, 1149, 1171, {1133, 1134, 1135, 1136}, 1172, 1146, 1607, 1608, 1143},
};

// The inverse of kGallonsPerLitre, used here to turn a typed gallon size into the litres the frame
// carries.
constexpr double kLitresPerGallon = 3.785412;
// The DGN of the long geometry message that SetGeometry sends.
constexpr std::uint32_t kGeometryDgn = 0x1FFB4;

}  // namespace

// 65,530 L, the largest size the calibration command carries. Sizes go in
// whole litres: a tank of 0 L means nothing, and less than 0.3 gal would be
// sent as 0. Geometry points go in tenths (0 is the empty
// tank's point, so only a value that would be sent as 0 is refused); the
// counts per inch are whole, and 0 would divide the tank by nothing.
const TypedField kTankSizeField{"Tank Size", 0.3, 17311, false, "gal"};
const TypedField kTankGeometryField{"Tank Geometry", 0, 6553.0, false, "", 0.1};
const TypedField kTankCpiField{"CPI", 1, limits::kByte, true, ""};

std::string TankSizeText(const TankStatusRecord& tank) {
    return ReceivedText(tank.TankSize, [](unsigned litres) {
        // For example, a reported 400 L is 400 × 0.264172 = 105.67 gal, printed as "   106".
        return Formatted("%6.0f", litres * kGallonsPerLitre);
    });
}

std::string TankGallonsText(const TankStatusRecord& tank) {
    return ReceivedText(tank.AbsoluteLevel, [](auto litres) {
        return Formatted("%4.0f Gal", litres * kGallonsPerLitre);
    });
}

std::span<const TankColumn> TankColumns() {
    return kColumns;
}

bool TanksCore::Tick() {
    c_.Send(Built(kRequestDgn, {0xB5, 0xFF, 0x01}));
    c_.Send(Command(0xEC));
    c_.Send(Command(0xEB));
    c_.Send(Built(kCommandDgn, {0x9F, 0x00}));
    // A countdown of 0 means no reload is pending, and it stays 0, so a dialog that is never
    // opened gets no reloads. From 5 (Open or a command), ticks 1 to 4 return false, and tick 5
    // returns true and restarts the count at 50.
    if (countdown_ != 0 && --countdown_ == 0) {
        countdown_ = 50;
        return true;
    }
    return false;
}

TanksCore::Readings TanksCore::ReadingsView() const {
    Readings r;
    // Only the first three status records are shown, one for each column of kColumns.
    for (int i = 0; i < 3; ++i) {
        const auto& t = c_.state.TankStatus[i];
        r.level[i] = UnsignedText(t.Level);
        r.resolution[i] = UnsignedText(t.Resolution);
        r.gallons[i] = TankGallonsText(t);
        r.raw[i] = UnsignedText(t.RawCounts);
        r.dry[i] = UnsignedText(t.DryCounts);
    }
    return r;
}

TanksCore::Settings TanksCore::SettingsView() const {
    Settings s;
    for (int i = 0; i < 3; ++i) {
        const auto& t = c_.state.TankStatus[i];
        // Not yet received: a box the Set buttons refuse, rather than a 0
        // that one press would send.
        s.size[i] = TankSizeText(t);
        for (int p = 0; p < 4; ++p) {
            s.geometry[i][p] = ReceivedText(
                t.Geometry[p], [](float point) { return Formatted("%6.2f", double(point)); });
        }
    }
    // One counts-per-inch box serves every column, and it is loaded from the first tank's record.
    s.cpi = UnsignedText(c_.state.TankStatus[0].CountsPerInch);
    return s;
}

std::optional<SentFrame> TankSizeFrame(std::uint8_t tank, const std::string& text) {
    const auto gallons = ReadTyped(text, kTankSizeField);
    if (!gallons) {
        return std::nullopt;
    }
    // The product is truncated: 50 gal × 3.785412 = 189.27 gives 189 L. The field's 0.3 gal lower
    // bound keeps the result at 1 L or more, since 0.3 × 3.785412 = 1.14.
    const auto litres = static_cast<std::uint16_t>(*gallons * kLitresPerGallon);
    // The frame has seven data bytes: the tank, four 0xFF bytes, then the litres low byte first,
    // so 189 L goes out as 0xBD, 0x00.
    return Built(kTankCalibrationDgn,
                 {tank, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(litres),
                  static_cast<std::uint8_t>(litres >> 8)});
}

void SendTankSize(const DialogContext& c, std::uint8_t tank, const SentFrame& frame) {
    static const char* const kNames[] = {"Fresh Tank Size", "Black Tank Size", "Gray Tank Size",
                                         "LPG/Fuel Tank Size"};
    // Masking with 3 keeps the index within kNames, so a tank number above 3 wraps instead of
    // reading past the table.
    Word& size = c.state.TankStatus[tank & 3].TankSize;
    c.Naming(size, kNames[tank & 3]);
    // The value given to Asking is read back from the frame's bytes 5 and 6, low byte first, so it
    // is exactly the litres sent; its text shows them again in whole gallons.
    c.Asking(size, static_cast<std::uint16_t>(frame.data[5] | frame.data[6] << 8),
             [](std::uint16_t litres) { return Formatted("%.0f gal", litres * kGallonsPerLitre); });
    c.Send(frame);
}

std::string TanksCore::SetSize(int tank, const Typed& typed) {
    const auto frame = TankSizeFrame(static_cast<std::uint8_t>(tank), typed.size);
    if (!frame) {
        return TypedRefusal(kTankSizeField);
    }
    SendTankSize(c_, static_cast<std::uint8_t>(tank), *frame);
    countdown_ = 5;
    return {};
}

void TanksCore::SetDryPoint(int tank) {
    c_.Send(Built(kTankCalibrationDgn, {static_cast<std::uint8_t>(tank), 0x00, 0x64}));
    countdown_ = 5;
}

void TanksCore::DryCounts(int tank, bool up) {
    auto& dry = c_.state.TankStatus[tank].DryCounts;
    // When StepBase yields nothing, the press ends here: nothing is sent and the countdown keeps
    // its value.
    const auto base = c_.StepBase(dry, "Dry Counts");
    if (!base) {
        return;
    }
    // The step shows at once: it is written into the module state.
    constexpr limits::StepRule kRule{0, limits::kDryCounts, 1, limits::AtEnd::kHold,
                                     limits::AtEnd::kHold};
    // The value steps by 1 and is held at 0 and at limits::kDryCounts. For example, a base of 100
    // stepped up gives 101, which is sent as 0x65, 0x00 after 0x9F and the tank.
    dry.value = static_cast<std::uint16_t>(*limits::Next(kRule, *base, up));
    c_.Asking(dry, dry.value, [](unsigned counts) { return std::to_string(counts); });
    c_.Send(Built(kCommandDgn,
                  {0x9F, static_cast<std::uint8_t>(tank), static_cast<std::uint8_t>(dry.value),
                   static_cast<std::uint8_t>(dry.value >> 8)}));
    countdown_ = 5;
}

std::string TanksCore::SetGeometry(int tank, const Typed& typed) {
    std::array<std::uint16_t, 4> points{};
    // Every point is read before anything is built, so the first bad box returns a refusal that
    // names its point, and nothing is sent.
    for (int p = 0; p < 4; ++p) {
        const auto value = ReadTyped(typed.geometry[p], kTankGeometryField);
        if (!value) {
            static const char* const kPoints[] = {"Empty", "1/4", "3/4", "Full"};
            return TypedRefusal(kTankGeometryField, std::string("Geometry ") + kPoints[p],
                                typed.geometry[p]);
        }
        // The point is stored in tenths and truncated. The extra 0.0001 per unit lifts a value
        // whose double sits just under its decimal, which a plain ×10 would truncate one tenth
        // low. The top value, 6553.0, gives 65530, which fits in 16 bits.
        points[p] = static_cast<std::uint16_t>(*value * 10.0001);
    }
    const auto cpi = ReadTyped(typed.cpi, kTankCpiField);
    if (!cpi) {
        return TypedRefusal(kTankCpiField, {}, typed.cpi);
    }
    // The message starts with the tank and 4. It then gets four groups of a kLevels byte, 0x64 and
    // the point low byte first, and last the counts byte. That makes 19 bytes, more than one
    // 8-byte frame holds.
    SentMessage message{kGeometryDgn, 6, {static_cast<std::uint8_t>(tank), 4}};
    static constexpr std::uint8_t kLevels[] = {0x00, 0x19, 0x4B, 0x64};
    for (int p = 0; p < 4; ++p) {
        message.data.insert(message.data.end(),
                            {kLevels[p], 0x64, static_cast<std::uint8_t>(points[p]),
                             static_cast<std::uint8_t>(points[p] >> 8)});
    }
    // The whole counts per inch get the same 1.0001 margin as the points before truncation to a
    // byte.
    message.data.push_back(static_cast<std::uint8_t>(*cpi * 1.0001));
    c_.SendLong(message);
    countdown_ = 5;
    return {};
}

}  // namespace qx::brisel
