/*
 * Checks ExpandKV2200Rows by collecting, in the order they arrive, every EntrySpec it emits for a
 * fresh AlarmCatalog. The fixture also keeps a name index over those specs. The tests then compare
 * per-row entry counts, the order in which rows first appear, and the prefixes, bit positions,
 * formatters, titles and DGNs of sample entries against fixed expectations. Every test runs the
 * expansion anew in SetUp, so no state carries between tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "caldrin/kv2200/expansion.h"

using namespace qx::caldrin;

namespace {

using namespace qx::caldrin::kv2200;
using Bytes = std::vector<std::uint8_t>;

class KV2200Expansion : public testing::Test {
  protected:
    void SetUp() override {
        // The callback receives the specs in emission order. by_name_ stores the index of the most
        // recent spec with each name, so a repeated name would point at its later entry.
        ExpandKV2200Rows(catalog_, [this](const EntrySpec& spec) {
            specs_.push_back(spec);
            by_name_[spec.name] = specs_.size() - 1;
        });
    }
    // A missing name is recorded as a failure but still returns the first spec, so the test can go
    // on and report further mismatches.
    const EntrySpec& Named(const std::string& name) const {
        const auto found = by_name_.find(name);
        EXPECT_NE(found, by_name_.end()) << name;
        return specs_.at(found == by_name_.end() ? 0 : found->second);
    }
    bool Has(const std::string& name) const { return by_name_.count(name) != 0; }

    AlarmCatalog catalog_;
    std::vector<EntrySpec> specs_;
    std::map<std::string, std::size_t> by_name_;
};

TEST_F(KV2200Expansion, EntriesPerPartInRowOrder) {
    // The row ranges of each group of rows, and the entries they give.
    struct Part {
        int first, last;
        int entries;
    };
    // Entries per row number. The count lambda reads through operator[], so a row with no entries
    // counts as zero.
    std::map<int, int> per_row;
    for (const EntrySpec& spec : specs_) {
        ++per_row[spec.row->row];
    }
    const auto count = [&](int first, int last) {
        int total = 0;
        for (int row = first; row <= last; ++row) {
            total += per_row[row];
        }
        return total;
    };
    // These ranges account for 1235 of the 1454 entries. The remainder comes from rows outside
    // them.
    for (const Part& part :
         {Part{103, 141, 490}, Part{150, 159, 224}, Part{164, 213, 204}, Part{214, 236, 43},
          Part{289, 310, 117}, Part{364, 387, 102}, Part{388, 420, 55}}) {
        EXPECT_EQ(count(part.first, part.last), part.entries) << part.first << "-" << part.last;
    }
    EXPECT_EQ(specs_.size(), 1454u);
    // The dictionary test expects the same 1454 entries and 29 alarms.
    EXPECT_EQ(catalog_.Size(), 29u);
}

TEST_F(KV2200Expansion, RowsRegisterInTheirOrder) {
    // Rows repeat within a loop, but the sequence of first appearances
    // ascends; rows registered only for a later pass (an alarm's or a
    // tank's own rows) are left out of that check.
    const std::set<int> later_pass = {152, 154, 228, 229, 230, 233, 234, 235};
    std::set<int> seen;
    int last_first = 0;
    for (const EntrySpec& spec : specs_) {
        // insert().second is true only on a row's first appearance. Later-pass rows are still
        // marked as seen but never move last_first.
        if (seen.insert(spec.row->row).second && later_pass.count(spec.row->row) == 0) {
            EXPECT_GT(spec.row->row, last_first);
            last_first = spec.row->row;
        }
    }
    // Every one of the 420 table rows yields at least one entry.
    EXPECT_EQ(seen.size(), 420u);
    EXPECT_EQ(specs_.front().name, "DC Source Instance");
    EXPECT_EQ(specs_.back().name, "Address to Bridge 12");
}

TEST_F(KV2200Expansion, NumberedNamesAndPrefixes) {
    EXPECT_TRUE(Has("Input Owner 12"));
    EXPECT_FALSE(Has("Input Owner 13"));
    EXPECT_TRUE(Has("Action 60 Parameter"));
    EXPECT_TRUE(Has("Output 08 Fan Speed"));
    EXPECT_FALSE(Has("Output 09 Fan Speed"));
    // The loop counter fills the last answer byte, so input 3 ends in 0x03.
    EXPECT_EQ(Named("Input Owner 03").answer, (Bytes{0x05, 0x00, 0x03}));
    EXPECT_EQ(Named("Input Status 03").command, Bytes{});
    EXPECT_EQ(Named("Output 03 Level 1 Cool point").answer, (Bytes{0x22, 0x03, 0x02}));
    EXPECT_EQ(Named("Ld 15 Headroom").answer, (Bytes{0x0D, 0x0C, 0x0F}));
    // Dimmer 40 shows its number as 0x28 in the third command byte.
    EXPECT_EQ(Named("DC Dimmer 40 Amperage").command, (Bytes{0x1B, 0x07, 0x28}));
    EXPECT_EQ(Named("Thermometer 1 Instance").answer, (Bytes{0x11, 0x00, 0x00}));
    // The expansion places successive items' bit fields: the fourth thermometer sits at byte 6,
    // bit 4, while the third starts at bit 0.
    EXPECT_EQ(Named("Thermometer 4").byte, 6);
    EXPECT_EQ(Named("Thermometer 4").bit, 4);
    EXPECT_EQ(Named("Thermometer 3").bit, 0);
    EXPECT_EQ(Named("DC Current Sensor 3").byte, 4);
    EXPECT_EQ(Named("DC Current Sensor 2").bit, 4);
    EXPECT_EQ(Named("DC Curr Sensor 1 Type").answer, (Bytes{0x1F, 0x00, 0x00}));
    EXPECT_EQ(Named("Address to Bridge 1").byte, 2);
    EXPECT_EQ(Named("Address to Bridge 7").byte, 2);
    // Bridge address answers carry only two prefix bytes.
    EXPECT_EQ(Named("Address to Bridge 7").answer, (Bytes{0x25, 0x03}));
    EXPECT_EQ(Named("Address to Bridge 12").byte, 7);
}

TEST_F(KV2200Expansion, SegmentsAndTanks) {
    EXPECT_EQ(Named("Segment 0  00:00").answer, (Bytes{0x17, 0x03, 0x00}));
    // The third byte is the message number q, which for segment 95 is 0x5C rather than the
    // segment's own index.
    EXPECT_EQ(Named("Segment 95  23:45").answer, (Bytes{0x17, 0x03, 0x5C}));
    EXPECT_EQ(Named("Segment 95  23:45").byte, 6);
    EXPECT_EQ(Named("Segment 5  01:15").byte, 4);
    // Only the LPG tank has the calibration rows; only its empty count is writable.
    EXPECT_TRUE(Has("LPG Sensor Type"));
    EXPECT_FALSE(Has("Fresh Sensor Type"));
    EXPECT_FALSE(Has("Gray 25% ADC Counts"));
    EXPECT_EQ(Named("LPG Empty ADC Counts").command, (Bytes{0x12, 0x01, 0x03}));
    // Another tank's empty count has an empty command prefix, so it cannot be written.
    EXPECT_EQ(Named("Black Empty ADC Counts").command, Bytes{});
    EXPECT_EQ(Named("Fresh Sensor R Adjustment").answer, (Bytes{0x12, 0x0C, 0x00}));
}

TEST_F(KV2200Expansion, AlarmEntries) {
    // An alarm loop can drop rows for some alarms, and it chooses the formatter of a Trigger Value
    // per alarm.
    EXPECT_FALSE(Has("Alarm 21 Trigger Value"));
    EXPECT_TRUE(Has("Alarm 21 Data Instance"));
    EXPECT_EQ(std::string(Named("Alarm 21 Data Instance").formatter.text),
              "ValueMakerKV2200Shoreline");
    EXPECT_FALSE(Has("Alarm 25 Trigger Value"));
    EXPECT_FALSE(Has("Alarm 27 Data Instance"));
    EXPECT_EQ(std::string(Named("Alarm 28 Trigger Value").formatter.text), "VmMinWord");
    EXPECT_FALSE(Has("Alarm 28 Data Instance"));
    EXPECT_EQ(std::string(Named("Alarm 15 Trigger Value").formatter.text), "VmRvcPct");
    EXPECT_EQ(std::string(Named("Alarm 13 Trigger Value").formatter.text), "VmVdcWord");
    EXPECT_EQ(std::string(Named("Alarm 17 Trigger Value").formatter.text), "VmVdcWord");
    EXPECT_EQ(std::string(Named("Alarm 08 Trigger Value").formatter.text), "VmTempFWord");
    const EntrySpec& ready = Named("Alarm 03 Ready");
    // The instance bytes are the alarm's code and group, which also fill the "code group"
    // placeholders of answers such as Fresh Water Level Low.
    EXPECT_EQ(ready.instance_bytes, (Bytes{0xF7, 0x48}));
    EXPECT_EQ(ready.command_dgn, 0x1FE9E);
    EXPECT_EQ(ready.title, qx::caldrin::dict::TitleKind::Plain);
    EXPECT_EQ(Named("Alarm 27 Elapsed Time").instance_bytes, (Bytes{0x7C, 0x4A}));
    EXPECT_EQ(Named("Fresh Water Level Low").answer, (Bytes{0x0A, 0x00, 0xFA, 0x48}));
    EXPECT_EQ(Named("gcTmpAGS Deadband").criterion, 3);
}

TEST_F(KV2200Expansion, PlainRowsTitles) {
    EXPECT_EQ(Named("Thermostat Op Mode").title, qx::caldrin::dict::TitleKind::Instance);
    EXPECT_EQ(Named("Thermostat Op Mode").status_dgn, 0x1FFE2);
    EXPECT_EQ(Named("Thermostat Op Mode").command_dgn, 0x1FEF9);
    // A row with no command DGN text expands to a command_dgn of 0.
    EXPECT_EQ(Named("Heat Level").command_dgn, 0);
    int plain_titles = 0;
    for (const EntrySpec& spec : specs_) {
        if (spec.row->row == 288 || (spec.row->row >= 361 && spec.row->row <= 363)) {
            EXPECT_EQ(spec.title, qx::caldrin::dict::TitleKind::Plain) << spec.name;
            ++plain_titles;
        }
    }
    // Four entries from these four rows means each of them gives exactly one entry.
    EXPECT_EQ(plain_titles, 4);
}

}  // namespace
