// A program mailslot for tests: hands over the queued records in order,
// then reports none.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "vontar/core/px300_session.h"

namespace qx::vontar::testing {

struct QueuedRecords : RecordSource {
    std::deque<std::vector<std::uint8_t>> records;
    std::optional<std::vector<std::uint8_t>> ReadRecord() override {
        if (records.empty()) {
            return std::nullopt;
        }
        auto r = std::move(records.front());
        records.pop_front();
        return r;
    }
};

}  // namespace qx::vontar::testing
