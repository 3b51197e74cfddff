// The KV2200's alarm conditions. An alarm is named on the bus by its code
// and group bytes; its position in the catalogue is its number in entry
// names ("Alarm 03 Ready"), so the order is part of what the settings list
// relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::caldrin {

struct AlarmDefinition {
    AlarmDefinition(int code, int group, std::string text_)
        : text(std::move(text_)),
          group_byte(static_cast<std::uint8_t>(group)),
          code_byte(static_cast<std::uint8_t>(code)) {}
    std::uint8_t CodeByte() const { return code_byte; }
    std::uint8_t GroupByte() const { return group_byte; }

    std::string text;
    std::uint8_t group_byte;
    std::uint8_t code_byte;
};

class AlarmCatalog {
  public:
    const AlarmDefinition& At(std::size_t i) const { return definitions_.at(i); }
    std::size_t Size() const { return definitions_.size(); }
    void Append(const AlarmDefinition& definition) { definitions_.push_back(definition); }

  private:
    std::vector<AlarmDefinition> definitions_;
};

}  // namespace qx::caldrin

namespace qx::caldrin::kv2200 {

// The 29 alarms, in catalogue order.
void FillAlarmCatalog(AlarmCatalog& catalog);

}  // namespace qx::caldrin::kv2200
