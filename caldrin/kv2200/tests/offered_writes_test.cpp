// Every entry that a window offers for editing, in the main (with its command
// twins), criterion, clock and KV2200 dictionaries: a value in range goes out
// in a frame of 8 bytes (or the entry's longer multi-packet length) that
// changes only the field, and no typed number becomes the field's "no data"
// or "error" code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "rvc/field.h"
#include "rvc/numbers.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/setter.h"
#include "toolkit/values/value_text.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::dictionary::test {
namespace {

// Where an item's value sits in its frames.
struct Field {
    int index = 0;
    int bits = 8;  // the field's width
    int position = 0;
    int bytes() const { return bits < 8 ? 1 : bits / 8; }
};

std::optional<Field> FieldOf(Datum& item) {
    if (auto* bits = dynamic_cast<DatumBits*>(&item)) {
        return Field{bits->index(), bits->count(), bits->position()};
    }
    if (auto* byte = dynamic_cast<DatumByte*>(&item)) {
        return Field{byte->index(), 8, 0};
    }
    if (auto* multi = dynamic_cast<DatumMultiByte*>(&item)) {
        const std::string kind = item.GetClassName();
        return Field{multi->index(), kind == "DatumWord" ? 16 : kind == "Datum3Byte" ? 24 : 32, 0};
    }
    return std::nullopt;
}

std::uint32_t FieldValue(std::span<const std::uint8_t> value, const Field& field) {
    return qx::values::ReadLittleEndian(value, static_cast<std::size_t>(field.bytes()));
}

// The frame the setter rule builds: data bytes preset to 0xFF, the plan's
// fixed bytes, then the value in the field's bits and nothing else.
Bytes ExpectedFrame(const Setter& setter, const Field& field) {
    const int length = std::max(8, field.index + field.bytes());
    Bytes frame(static_cast<std::size_t>(length), 0xFF);
    const auto& plan = setter.GetPlan()->bytes();
    for (std::size_t i = 0; i < plan.size() && i < frame.size(); ++i) {
        if (plan[i] != nullptr) {
            frame[i] = *plan[i];
        }
    }
    const std::uint32_t value = FieldValue(setter.value(), field);
    if (field.bits < 8) {
        const std::uint32_t mask = ((1u << field.bits) - 1u) << field.position;
        auto& byte = frame[static_cast<std::size_t>(field.index)];
        byte = static_cast<std::uint8_t>(((byte & ~mask) | (value << field.position)) & 0xFFu);
    } else {
        for (int k = 0; k < field.bytes(); ++k) {
            frame[static_cast<std::size_t>(field.index + k)] =
                static_cast<std::uint8_t>(value >> (8 * k));
        }
    }
    return frame;
}

std::string Shown(const ValueMaker& maker, std::uint32_t raw) {
    Bytes value(8, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        value[i] = static_cast<std::uint8_t>(raw >> (8 * i));
    }
    return maker.Format(value);
}

// The one number a shown text holds, read as the item reads a typed one.
std::optional<double> NumberIn(const Datum& item, const std::string& text) {
    const rvc::OneValue number = rvc::ReadOneValue(text, item.OneValueRules());
    if (!number || number.parts.size() != 1) {
        return std::nullopt;
    }
    return number.parts.front();
}

// The largest raw value a field of `bits` takes: all ones and one less are
// its codes, save in one bit.
std::uint32_t TopValue(int bits) {
    rvc::Field field;
    field.width = bits;
    field.codes = rvc::FieldCodes::kNoReserved;
    return field.HighestPattern();
}

// The typed number of a raw value: exact for a scaled formatter; for the
// others read off what the formatter shows, where that steps by raw value.
std::optional<double> TypedNumber(Datum& item, const Field& field, std::uint32_t raw) {
    const ValueMaker& maker = *item.GetValueMaker();
    if (const auto* scaled = dynamic_cast<const ValueMakerFlexMaker*>(&maker)) {
        return raw * scaled->scale() + scaled->offset();
    }
    const std::uint32_t top = TopValue(field.bits);
    const std::string top_text = Shown(maker, top);
    const std::optional<double> at_top = NumberIn(item, top_text);
    const std::optional<double> below = NumberIn(item, Shown(maker, top - 1));
    if (!at_top || !below || *at_top == *below || !item.SetFromText(top_text) ||
        FieldValue(item.setter()->value(), field) != top) {
        return std::nullopt;
    }
    return *at_top + (static_cast<double>(raw) - top) * (*at_top - *below);
}

class OfferedWritesTest : public DictionaryTest {
  protected:
    struct Offered {
        std::string dictionary;
        std::unique_ptr<Datum> item;
        Field field;
    };

    // One item of every entry whose item can be written, with instance
    // bytes 1, 2, 3 where the entry takes an instance.
    std::vector<Offered> OfferedItems() {
        caldrin::MainDictionary main;
        caldrin::PropAGSDictionary criteria;
        caldrin::ClockDictionary clock;
        caldrin::KV2200Dictionary kv2200;
        std::vector<Offered> offered;
        for (const auto& [name, dictionary] :
             {std::pair<const char*, caldrin::Dictionary*>{"main", &main},
              {"criterion", &criteria},
              {"clock", &clock},
              {"KV2200", &kv2200}}) {
            for (const auto& [dgn, entries] : dictionary->dgns()) {
                for (caldrin::DictEntry* entry : entries) {
                    std::unique_ptr<Datum> item = entry->MakeDatum({F(1), F(2), F(3)});
                    if (item->IsWritable() != Datum::kWritable ||
                        dynamic_cast<DatumString36Char*>(item.get()) != nullptr) {
                        continue;  // read-only, or a text sent in pieces by its item
                    }
                    const std::optional<Field> field = FieldOf(*item);
                    EXPECT_TRUE(field) << name << " " << entry->name();
                    if (field) {
                        offered.push_back({name, std::move(item), *field});
                    }
                }
            }
        }
        return offered;
    }
};

TEST_F(OfferedWritesTest, EveryOfferedValueGoesOutInItsFieldAlone) {
    const std::vector<Offered> offered = OfferedItems();
    EXPECT_GT(offered.size(), 1000u);
    for (const Offered& o : offered) {
        Datum& item = *o.item;
        const ValueMaker& maker = *item.GetValueMaker();
        std::vector<std::string> texts;
        ChoiceMap choices;
        if (maker.CopyChoices(choices)) {
            for (const auto& [value, text] : choices) {
                texts.push_back(text);  // the list offers every choice
            }
        } else {
            // What it shows for a small raw value (a date needs a day and month of 1).
            std::string text = Shown(maker, 0x01010101);
            for (std::uint32_t raw : {1u, 0u}) {
                if (item.IsValidText(Shown(maker, raw))) {
                    text = Shown(maker, raw);
                    break;
                }
            }
            texts.push_back(text);
        }
        for (const std::string& text : texts) {
            SCOPED_TRACE(o.dictionary + " " + item.GetTitle() + " = '" + text + "'");
            ASSERT_TRUE(item.SetFromText(text));
            const Setter& setter = *item.setter();
            const std::uint32_t value = FieldValue(setter.value(), o.field);
            EXPECT_LE(value, TopValue(o.field.bits));
            EXPECT_EQ(setter.BuildFrame().data, ExpectedFrame(setter, o.field));
        }
    }
}

// A typed number one or two steps above the top of the field's usable range
// would be its "error" or "no data" code: both are refused, the top taken.
TEST_F(OfferedWritesTest, NoTypedNumberBecomesTheFieldsCodes) {
    int checked = 0;
    for (const Offered& o : OfferedItems()) {
        Datum& item = *o.item;
        ChoiceMap choices;
        if (item.GetValueMaker()->CopyChoices(choices) || o.field.bits < 2) {
            continue;  // lists offer only what they take
        }
        const std::uint32_t top = TopValue(o.field.bits);
        std::vector<std::string> typed;
        for (std::uint32_t raw : {top, top + 1, top + 2}) {
            if (const std::optional<double> number = TypedNumber(item, o.field, raw)) {
                typed.push_back(qx::values::FormatC("%.6f", *number));
            }
        }
        if (typed.size() != 3) {
            continue;  // not a number that steps with the raw value
        }
        ++checked;
        SCOPED_TRACE(o.dictionary + " " + item.GetTitle() + " '" + typed[0] + "'");
        EXPECT_TRUE(item.IsValidText(typed[0]));
        EXPECT_FALSE(item.IsValidText(typed[1])) << typed[1];
        EXPECT_FALSE(item.IsValidText(typed[2])) << typed[2];
    }
    EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace qx::dictionary::test
