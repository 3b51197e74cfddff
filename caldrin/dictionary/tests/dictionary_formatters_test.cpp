/*
 * Tests the dictionary formatters registry. It looks up formatters by name and checks their texts.
 * It checks which names resolve to the shared value makers and which to the dictionary's own. It
 * checks how starting and releasing a shared set changes lookups. It checks how row formatters are
 * built from a FormatterSpec. The registry is process-wide, so the suite starts it once and each
 * test must leave it started with the same set.
 */
#include <gtest/gtest.h>

#include "caldrin/dictionary/dictionary_formatters.h"
#include "toolkit/values/tests/value_test_util.h"

using namespace qx::values;

namespace {

using namespace qx::caldrin::dict;
using qx::values::test::Bytes;
using qx::values::test::FormatOf;

class DictionaryFormattersTest : public testing::Test {
  protected:
    // The shared set is a function-local static, so it outlives every test; the registry keeps
    // pointing into it after this returns.
    static void SetUpTestSuite() {
        static const auto shared = MakeSharedValueMakers();
        StartDictionaryFormatters(*shared);
        shared_ = shared.get();
    }
    // Set once in SetUpTestSuite and compared against lookup results to tell shared instances from
    // the dictionary's own.
    static const SharedValueMakers* shared_;
};

const SharedValueMakers* DictionaryFormattersTest::shared_ = nullptr;

TEST_F(DictionaryFormattersTest, ShowValues) {
    struct Case {
        const char* maker;
        Bytes value;
        const char* text;
    };
    // Worked values: VmTempCByte subtracts 40, so 65 gives 25 and 0 gives -40.
    // VmThirtySecondTempCByte divides by 32, so 41/32 = 1.28 shows as 1.3. VmTenthHourPerLitreByte
    // divides by ten, so 25 gives 2.5. VmMinUint reads low byte first, so 0x2C, 0x01 is 0x012C =
    // 300. In VmSec4Bit, 15 means no data and 14 means an error.
    for (const Case& c : {
             Case{"VmFlagOff", {0}, "On"},
             Case{"VmFlagOff", {1}, "Off"},
             Case{"VmFlagRunning", {1}, "Running"},
             Case{"VmFlagFaultNormal", {0}, "Normal"},
             Case{"VmSec4Bit", {15}, "N/D"},
             Case{"VmSec4Bit", {14}, "Err"},
             Case{"VmSec4Bit", {9}, "9 sec"},
             Case{"VmMin6Bit", {63}, "N/D"},
             Case{"VmTempCByte", {65}, "25 \260C"},
             Case{"VmTempCByte", {0}, "-40 \260C"},
             Case{"VmThirtySecondTempCByte", {41}, "1.3 \260C"},
             Case{"VmTenthHourPerLitreByte", {25}, "2.5 hr/l"},
             Case{"VmMinUint", {0x2C, 0x01, 0, 0}, "300 min"},
         }) {
        // An unknown name gives nullptr, so the ASSERT stops the case before FormatOf would
        // dereference it.
        const ValueMaker* maker = FindDictionaryFormatter(c.maker);
        ASSERT_NE(maker, nullptr) << c.maker;
        EXPECT_EQ(FormatOf(*maker, c.value), c.text) << c.maker;
    }
}

TEST_F(DictionaryFormattersTest, TemperaturesAreTheSharedInstances) {
    EXPECT_EQ(FindDictionaryFormatter("VmTempFWord"), shared_->VmTempFWord);
    EXPECT_EQ(FindDictionaryFormatter("VmTenthTempCByte"), shared_->VmTenthTempCByte);
    EXPECT_NE(FindDictionaryFormatter("VmMin6Bit"), nullptr) << "the dictionary's own, by name";
    EXPECT_EQ(FindDictionaryFormatter("VmNoSuchThing"), nullptr);
    // A second start keeps the first formatters.
    const ValueMaker* before = FindDictionaryFormatter("VmFlagOff");
    // This set is not started because one is already in place. It is destroyed at the end of the
    // test, and the registry never refers to it.
    const auto other = MakeSharedValueMakers();
    StartDictionaryFormatters(*other);
    EXPECT_EQ(FindDictionaryFormatter("VmFlagOff"), before);
    EXPECT_EQ(FindDictionaryFormatter("VmTempFWord"), shared_->VmTempFWord);
}

// A second application in one process: the first one's shared set went
// with it, so nothing may still find formatters in it.
TEST_F(DictionaryFormattersTest, AReleasedSetMakesWayForTheNextApplications) {
    const ValueMaker* own = FindDictionaryFormatter("VmFlagOff");
    const auto other = MakeSharedValueMakers();
    // Release compares against the started set; any other set leaves lookups as they were.
    ReleaseDictionaryFormatters(*other);  // not the started set: no effect
    EXPECT_EQ(FindDictionaryFormatter("VmTenthTempCByte"), shared_->VmTenthTempCByte);

    ReleaseDictionaryFormatters(*shared_);
    // After release, names served from the shared set resolve to nothing. The dictionary's own
    // formatters stay findable under the same pointers.
    EXPECT_EQ(FindDictionaryFormatter("VmTenthTempCByte"), nullptr) << "released: none found";
    StartDictionaryFormatters(*other);
    EXPECT_EQ(FindDictionaryFormatter("VmTenthTempCByte"), other->VmTenthTempCByte);
    EXPECT_EQ(FindDictionaryFormatter("VmTempFWord"), other->VmTempFWord);
    EXPECT_EQ(FindDictionaryFormatter("VmFlagOff"), own);

    ReleaseDictionaryFormatters(*other);
    // Restores the suite's started set so later tests in the same process still find the shared
    // instances; other is released first because it dies with this test.
    StartDictionaryFormatters(*shared_);
}

// kShared returns the shared set's own instance, while kFlag builds a new formatter on each call.
// kFlexWord scales the little-endian word: 0x1F40 = 8000 times 0.125 gives 1000. A kFlexByte with
// six bits treats 63, all six bits set, as no data. kSelection gives nullptr for a list name it
// does not know.
TEST_F(DictionaryFormattersTest, RowFormattersAreMadeAnewOrShared) {
    const FormatterSpec shared{FormatterKind::kShared, "VmDecByte"};
    EXPECT_EQ(MakeRowFormatter(shared), shared_->VmDecByte);
    const FormatterSpec flag{FormatterKind::kFlag, "Ok", "Tripped"};
    ValueMaker* one = MakeRowFormatter(flag);
    ValueMaker* two = MakeRowFormatter(flag);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(FormatOf(*one, {1}), "Tripped");
    const FormatterSpec word{FormatterKind::kFlexWord, "%4.0f rpm", nullptr, 0.125, 0};
    EXPECT_EQ(FormatOf(*MakeRowFormatter(word), {0x40, 0x1F}), "1000 rpm");
    const FormatterSpec six{FormatterKind::kFlexByte, "%0.0f min", nullptr, 1, 0, 6};
    EXPECT_EQ(FormatOf(*MakeRowFormatter(six), {63}), "N/D");
    EXPECT_EQ(MakeRowFormatter({FormatterKind::kSelection, "ValueMakerNoSuchList"}), nullptr);
    EXPECT_NE(MakeRowFormatter({FormatterKind::kSelection, "ValueMakerGenStatus"}), nullptr);
}

}  // namespace
