// The data-model kinds that only definition files make: a matching rule
// that accepts nothing, and a six-character text received in one frame and
// written back in one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "toolkit/model/datum.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"

namespace quexkit2 {

// For rules too short to name a DGN: the item never receives a value.
class SpecNever : public Specifier {
  public:
    SpecNever();
    bool Matches(const FrameRecord& /*record*/) const override { return false; }
    // A zero mask with an all-ones match: no frame is accepted.
    void WriteDefinition(DefinitionStream& out) const override;
};

// Six characters into data bytes 3 to 8, over whatever the plan put there.
class SetString6Char : public Setter {
  public:
    explicit SetString6Char(std::unique_ptr<PacketPlan> plan);
    int IsWriter() const override { return 1; }
    // Pending until the received text (up to six characters, ending at the
    // first zero byte) equals the written one.
    bool CheckPending(std::span<const std::uint8_t> received) override;
    void DebugPrint() const override;

  protected:
    void WriteValue(std::span<std::uint8_t> data) const override;
};

// Six characters from data bytes 3 to 8 of frames of at least eight bytes.
class DatumString6Char : public Datum {
  public:
    DatumString6Char(std::string title, Specifier* specifier, Setter* setter,
                     const ValueMaker* maker);
    void OnFrame(const FrameRecord& record) override;
    void Invalidate() override;
    bool HasValidValue() const override { return update_count_ > 0; }
    std::string GetClassName() const override { return "Datum6Char"; }
};

// The texts of two six-byte fields as the module compares them: up to six
// characters, ending at the first zero byte.
bool SameText6(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace quexkit2
