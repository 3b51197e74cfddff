// Table cases for the dictionaries' list formatters, which the tests make by
// class name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "toolkit/values/selection_value_makers.h"
#include "toolkit/values/tests/value_test_util.h"

namespace qx::dictionary::test {

struct SelectionFormatCase {
    const char* maker;
    std::uint8_t value;
    const char* text;
};

struct SelectionParseCase {
    const char* maker;
    const char* text;
    std::optional<qx::values::test::Bytes> written;
};

// A list whose choices can all be shown and typed: none on the field's
// no-data or error value.
inline void ExpectUsableChoices(const values::ValueMakerSelection* maker, const char* name) {
    ASSERT_NE(maker, nullptr) << name;
    values::ChoiceMap choices;
    ASSERT_TRUE(maker->CopyChoices(choices));
    EXPECT_FALSE(choices.empty()) << name;
    for (const auto& [value, text] : choices) {
        EXPECT_LT(value, maker->mask() - 1) << name << " " << int(value);
    }
}

}  // namespace qx::dictionary::test
