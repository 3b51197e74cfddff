// Framework globals for dictionary tests (target 0x42, no hub connection),
// the dictionary formatters, and helpers that feed an item one frame or
// read the frame its setter builds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "caldrin/dictionary/dictionary_formatters.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/framework/frame_record.h"
#include "toolkit/framework/tests/link_fixture.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/tests/model_fixture.h"

namespace qx::dictionary::test {

using Bytes = std::vector<std::uint8_t>;

class DictionaryTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        static const auto shared = values::MakeSharedValueMakers();
        caldrin::dict::StartDictionaryFormatters(*shared);
    }

    // True when the item took the cooked frame (its update count rose).
    static bool Takes(toolkit::Datum& item, std::uint32_t dgn, std::uint8_t source, Bytes data) {
        const std::vector<std::uint8_t> bytes = toolkit::CookedRecord(dgn, source, std::move(data));
        const std::int32_t before = item.GetUpdateCount();
        item.OnFrame(toolkit::FrameRecord(bytes));
        return item.GetUpdateCount() > before;
    }

    // The data bytes of the frame the item's setter builds for `text`.
    static Bytes Written(toolkit::Datum& item, const std::string& text) {
        EXPECT_TRUE(item.SetFromText(text)) << text;
        return item.setter()->BuildFrame().data;
    }

    static std::uint32_t WrittenDgn(toolkit::Datum& item) {
        return item.setter()->BuildFrame().dgn;
    }

    static toolkit::ByteRef F(std::uint8_t value) { return toolkit::Fixed(value); }

    toolkit::ModelGlobals g{0x42};
};

}  // namespace qx::dictionary::test
