#include "brisel/core/tanks.h"

#include <cstdio>

#include "brisel/core/text_format.h"

namespace brisel {

namespace {

constexpr TankColumn kColumns[] = {
    {1161, 1162, 1163, 1164, 1147, 1159, {1125, 1126, 1127, 1128}, 1160, 1144, 1603, 1604, 1141},
    {1167, 1168, 1169, 1170, 1148, 1165, {1129, 1130, 1131, 1132}, 1166, 1145, 1605, 1606, 1142},
    {1173, 1174, 1175, 1176, 1149, 1171, {1133, 1134, 1135, 1136}, 1172, 1146, 1607, 1608, 1143},
};

constexpr double kLitresPerGallon = 3.785412;
constexpr std::uint32_t kGeometryDgn = 0x1FFB4;

std::string Unsigned(unsigned value) {
    return std::to_string(value);
}

}  // namespace

// 65,530 L, the largest size the calibration command carries.
const TypedField kTankSizeField{"Tank Size", 0, 17311, false, "gal"};
const TypedField kTankGeometryField{"Tank Geometry", 0, 6553.0, false, ""};
const TypedField kTankCpiField{"CPI", 0, 250, false, ""};

std::string TankGallonsText(const TankStatusRecord& tank) {
    return Formatted("%4.0f Gal", tank.AbsoluteLevel.value * kGallonsPerLitre);
}

std::span<const TankColumn> TankColumns() {
    return kColumns;
}

bool TanksCore::Tick() {
    c_.Send(Built(kRequestDgn, {0xB5, 0xFF, 0x01}));
    c_.Send(Command(0xEC));
    c_.Send(Command(0xEB));
    c_.Send(Built(kCommandDgn, {0x9F, 0x00}));
    if (countdown_ != 0 && --countdown_ == 0) {
        countdown_ = 50;
        return true;
    }
    return false;
}

TanksCore::Readings TanksCore::ReadingsView() const {
    Readings r;
    for (int i = 0; i < 3; ++i) {
        const auto& t = c_.state.TankStatus[i];
        r.level[i] = Unsigned(t.Level.value);
        r.resolution[i] = Unsigned(t.Resolution.value);
        r.gallons[i] = TankGallonsText(t);
        r.raw[i] = Unsigned(t.RawCounts.value);
        r.dry[i] = Unsigned(t.DryCounts.value);
    }
    return r;
}

TanksCore::Settings TanksCore::SettingsView() const {
    Settings s;
    for (int i = 0; i < 3; ++i) {
        const auto& t = c_.state.TankStatus[i];
        s.size[i] = Formatted("%6.0f", t.TankSize.value * kGallonsPerLitre);
        for (int p = 0; p < 4; ++p) {
            s.geometry[i][p] = Formatted("%6.2f", t.Geometry[p].value);
        }
    }
    s.cpi = Unsigned(c_.state.TankStatus[0].CountsPerInch.value);
    return s;
}

std::optional<SentFrame> TankSizeFrame(std::uint8_t tank, const std::string& text) {
    const auto gallons = ReadTyped(text, kTankSizeField);
    if (!gallons) {
        return std::nullopt;
    }
    const auto litres = static_cast<std::uint16_t>(*gallons * kLitresPerGallon);
    return Built(kTankCalibrationDgn,
                 {tank, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(litres),
                  static_cast<std::uint8_t>(litres >> 8)});
}

std::string TanksCore::SetSize(int tank, const Typed& typed) {
    const auto frame = TankSizeFrame(static_cast<std::uint8_t>(tank), typed.size);
    if (!frame) {
        return TypedRefusal(kTankSizeField);
    }
    c_.Send(*frame);
    countdown_ = 5;
    return {};
}

void TanksCore::SetDryPoint(int tank) {
    c_.Send(Built(kTankCalibrationDgn, {static_cast<std::uint8_t>(tank), 0x00, 0x64}));
    countdown_ = 5;
}

void TanksCore::DryCounts(int tank, bool up) {
    auto& dry = c_.state.TankStatus[tank].DryCounts;
    if (!c_.Received(dry, "Dry Counts")) {
        return;
    }
    if (up && dry.value < 1024) {
        ++dry.value;
    } else if (!up && dry.value > 0) {
        --dry.value;
    }
    c_.Send(Built(kCommandDgn,
                  {0x9F, static_cast<std::uint8_t>(tank), static_cast<std::uint8_t>(dry.value),
                   static_cast<std::uint8_t>(dry.value >> 8)}));
    countdown_ = 5;
}

std::string TanksCore::SetGeometry(int tank, const Typed& typed) {
    std::array<std::uint16_t, 4> points{};
    for (int p = 0; p < 4; ++p) {
        const auto value = ReadTyped(typed.geometry[p], kTankGeometryField);
        if (!value) {
            static const char* const kPoints[] = {"Empty", "1/4", "3/4", "Full"};
            return TypedRefusal(kTankGeometryField, std::string("Geometry ") + kPoints[p]);
        }
        points[p] = static_cast<std::uint16_t>(*value * 10.0001);
    }
    const auto cpi = ReadTyped(typed.cpi, kTankCpiField);
    if (!cpi) {
        return TypedRefusal(kTankCpiField);
    }
    SentMessage message{kGeometryDgn, 6, {static_cast<std::uint8_t>(tank), 4}};
    static constexpr std::uint8_t kLevels[] = {0x00, 0x19, 0x4B, 0x64};
    for (int p = 0; p < 4; ++p) {
        message.data.insert(message.data.end(),
                            {kLevels[p], 0x64, static_cast<std::uint8_t>(points[p]),
                             static_cast<std::uint8_t>(points[p] >> 8)});
    }
    message.data.push_back(static_cast<std::uint8_t>(*cpi * 1.0001));
    c_.SendLong(message);
    countdown_ = 5;
    return {};
}

}  // namespace brisel
