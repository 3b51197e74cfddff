// The module's clock under the settings list: the full clock text, whose
// last field is the time zone byte. A module that sends no zone (255, not
// available) gets no zone field rather than a raw "[255]".
#pragma once

#include "toolkit/values/value_maker.h"

namespace qx::caldrin {

class ClockLineFormatter : public values::ValueMaker {
  public:
    explicit ClockLineFormatter(const values::ValueMaker& clock) : clock_(clock) {}
    std::string Format(std::span<const std::uint8_t> value) const override;

  private:
    const values::ValueMaker& clock_;
};

}  // namespace qx::caldrin
