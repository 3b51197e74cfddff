// VRVCParser: decodes every received frame into the module state. The
// module's own records come on its proprietary status DGN (0xEF00 + our
// address) with a code in data[0]; the devices around it speak standard
// RV-C status DGNs.
#pragma once

#include <cstdint>
#include <span>

#include "brisel/core/frames.h"
#include "brisel/core/module_state.h"

namespace qx::brisel {

class VRVCParser {
  public:
    VRVCParser(std::uint8_t address, ModuleState& state);
    virtual ~VRVCParser() = default;

    // Always true: a frame it does not know changes nothing.
    virtual bool Parse(const ReceivedFrame& frame);

    std::uint32_t proprietaryDgn() const { return proprietaryDgn_; }

  private:
    // `sent`: how many of the bytes the module sent.
    void ParseProprietary(std::span<const std::uint8_t> d, std::size_t sent);
    void ParseStandard(const ReceivedFrame& frame);

    std::uint32_t proprietaryDgn_;
    ModuleState& s_;
};

}  // namespace qx::brisel
