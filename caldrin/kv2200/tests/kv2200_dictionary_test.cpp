/*
 * Exercises KV2200Dictionary through the shared DictionaryTest fixture. The tests cover lookup by
 * name and how answers on 0x0EFF9 fill only the properties whose prefix matches. They also check
 * the exact eight-byte writes built from text, read-only and range refusals, alarm states keyed by
 * code and group, long tank writes, and clone stamp settings. Items come from Lookup by name;
 * Takes feeds a frame given as DGN, source address and data, while Written and WrittenDgn give
 * what a text value sends.
 */
#include <gtest/gtest.h>

#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "caldrin/kv2200/kv2200_dictionary.h"

using namespace qx::toolkit;

namespace qx::dictionary::test {
namespace {

class KV2200DictionaryTest : public DictionaryTest {
  protected:
    void SetUp() override { dictionary_ = std::make_unique<caldrin::KV2200Dictionary>(); }

    std::unique_ptr<Datum> Item(const std::string& name) {
        auto item = dictionary_->Lookup(name, {});
        // An "NF:" title marks a name the dictionary did not find, as the last check of
        // HoldsEveryEntryAndNoTwins shows. Item fails the test on it but still returns the item.
        EXPECT_NE(item->GetTitle().rfind("NF:", 0), 0u) << name;
        return item;
    }

    std::unique_ptr<caldrin::KV2200Dictionary> dictionary_;
};

TEST_F(KV2200DictionaryTest, HoldsEveryEntryAndNoTwins) {
    std::size_t listed = 0;
    for (const auto& [dgn, entries] : dictionary_->dgns()) {
        listed += entries.size();
    }
    // Counting entries by DGN and by name gives the expansion's 1454 in both, so no entry is
    // listed twice.
    EXPECT_EQ(listed, 1454u);
    EXPECT_EQ(dictionary_->names().size(), 1454u);
    // A name differing only in letter case is not found.
    EXPECT_EQ(dictionary_->Find("DC SOurce Instance"), nullptr);
    EXPECT_EQ(caldrin::KV2200AlarmCatalog().Size(), 29u);
    EXPECT_EQ(dictionary_->device(), &g.target_record);
    EXPECT_EQ(dictionary_->Lookup("No Such Property", {})->GetTitle(), "NF:No Such Property");
}

TEST_F(KV2200DictionaryTest, OneAnswerFillsEveryPropertyOfItsMessage) {
    struct Shown {
        const char* name;
        const char* text;
    };
    std::vector<std::pair<std::unique_ptr<Datum>, std::string>> items;
    for (const Shown& s :
         {Shown{"DC Source Instance", "5"}, Shown{"Broadcast Estimated SOC", "Disabled"},
          Shown{"Broadcast Time To Empty", "Enabled"}, Shown{"Broadcast Time To Full", "Disabled"},
          Shown{"DC Source Type", "DC Source"}, Shown{"Inverter Model", "Xantrex XCPro RV-C"},
          Shown{"Inverter Count", "3"}, Shown{"Battery Pack Count", "1"}}) {
        items.emplace_back(Item(s.name), s.text);
    }
    auto other_message = Item("Battery Bank Size");
    for (auto& [item, text] : items) {
        // The second byte 3 breaks the shared 01 00 prefix, so every one of these properties
        // refuses the frame.
        EXPECT_FALSE(Takes(*item, 0x0EFF9, 0x42, {1, 3, 5, 0xC4, 2, 1, 3, 1}));
        EXPECT_TRUE(Takes(*item, 0x0EFF9, 0x42, {1, 0, 5, 0xC4, 2, 1, 3, 1}));
        EXPECT_EQ(item->FormatValue(), text) << item->GetTitle();
    }
    // Battery Bank Size has a different prefix and ignores this message.
    EXPECT_FALSE(Takes(*other_message, 0x0EFF9, 0x42, {1, 0, 5, 0xC4, 2, 1, 3, 1}));
    // Answers from another address are not the target's.
    EXPECT_FALSE(Takes(*items[0].first, 0x0EFF9, 0x43, {1, 0, 6}));
}

TEST_F(KV2200DictionaryTest, WritesAreByteExact) {
    struct Write {
        const char* name;
        const char* text;
        Bytes data;
    };
    for (const Write& w : {
             // Bytes a property does not own are sent as 0xFF. For example, Battery Bank Size 400
             // is 0x0190, written low byte first as 90 01 in bytes 6 and 7, and an Awning Retract
             // Time of 20 puts 0x14 in byte 5.
             Write{"DC Source Instance", "7", {1, 1, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
             Write{"Battery Bank Size", "400", {1, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x01}},
             Write{"REC Num Cell Count", "16", {0xA6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0xFF}},
             Write{"REC Monitor", "Disabled", {0x66, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
             Write{"ChrgBridge Run Time", "30", {4, 4, 0xDE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
             Write{"Output 03 Awning Retract Time", "20", {5, 7, 3, 0xFF, 0xFF, 0x14, 0xFF, 0xFF}},
             // Three bits from bit 6: the two that lie in byte 2 are written.
             Write{"Load Shedding Type", "DC", {0x0D, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
             Write{"Load Shedding Type", "AC", {0x0D, 1, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         }) {
        auto item = Item(w.name);
        EXPECT_EQ(Written(*item, w.text), w.data) << w.name;
        EXPECT_EQ(WrittenDgn(*item), 0x0EF42u) << w.name;
    }
    EXPECT_TRUE(g.Logged().empty());
}

TEST_F(KV2200DictionaryTest, ShedTypeWrittenComesBackAndIsNoLongerPending) {
    auto item = Item("Load Shedding Type");
    ASSERT_TRUE(item->SetFromText("DC"));
    EXPECT_TRUE(item->setter()->pending());
    // The answer prefix uses 0x00 where the command used 0x01. Taking the written value back
    // clears both the item's and the setter's pending state.
    EXPECT_TRUE(Takes(*item, 0x0EFF9, 0x42, {0x0D, 0, 0x7F}));
    EXPECT_EQ(item->FormatValue(), "DC");
    EXPECT_FALSE(item->IsWritePending());
    EXPECT_FALSE(item->setter()->pending());
}

TEST_F(KV2200DictionaryTest, ReadOnlyPropertiesAndNarrowFields) {
    EXPECT_EQ(Item("Solenoid Status")->IsWritable(), Datum::kReadOnly);
    EXPECT_EQ(Item("Input Status 05")->IsWritable(), Datum::kReadOnly);
    EXPECT_EQ(Item("Input Owner 05")->IsWritable(), Datum::kWritable);
    auto run_time = Item("ChrgBridge Run Time");
    // A run time byte of 0x3E is shown as an error rather than a number.
    EXPECT_TRUE(Takes(*run_time, 0x0EFF9, 0x42, {4, 3, 0x3E}));
    EXPECT_EQ(run_time->FormatValue(), "Err");
    // Bit fields whose formatter reaches past the field refuse wider values.
    for (const char* name : {"Load Count", "KV540/KV5400 Zone Count", "Ld 01 Load Instance"}) {
        EXPECT_FALSE(Item(name)->SetFromText("200")) << name;
    }
    EXPECT_TRUE(Item("Load Count")->SetFromText("12"));
    // Nor does a typed number become a field's "no data" or "error" code.
    struct Typed {
        const char* name;
        const char* text;
        bool taken;
    };
    // Values that fit the field but that the formatter reads as no data or error are refused as
    // typed text.
    for (const Typed& t :
         {Typed{"Load Count", "61", true}, Typed{"Load Count", "62", false},
          Typed{"Load Count", "63", false}, Typed{"Ld 01 Load Instance", "5", true},
          Typed{"Ld 01 Load Instance", "6", false}, Typed{"Ld 01 Load Instance", "7", false}}) {
        EXPECT_EQ(Item(t.name)->IsValidText(t.text), t.taken) << t.name << " " << t.text;
    }
}

TEST_F(KV2200DictionaryTest, OutputsAndFanLevels) {
    auto owner = Item("Output Owner 03");
    auto extend = Item("Output 03 Awning Extend Time");
    EXPECT_TRUE(Takes(*owner, 0x0EFF9, 0x42, {5, 6, 3, 7, 2, 0x1E, 0x14, 0x0A}));
    // Owner and extend time share one frame; the extend time byte 0x1E formats as 30 seconds.
    EXPECT_TRUE(Takes(*extend, 0x0EFF9, 0x42, {5, 6, 3, 7, 2, 0x1E, 0x14, 0x0A}));
    EXPECT_EQ(extend->FormatValue(), "30 sec");
    auto cool3 = Item("Output 03 Level 1 Cool point");
    auto cool2 = Item("Output 02 Level 1 Cool point");
    EXPECT_TRUE(Takes(*cool3, 0x0EFF9, 0x42, {0x22, 3, 2, 0, 0x25, 0xFF, 0xFF, 0xFF}));
    // The second prefix byte names the output, so output 2 ignores output 3's answer.
    EXPECT_FALSE(Takes(*cool2, 0x0EFF9, 0x42, {0x22, 3, 2, 0, 0x25, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(cool3->FormatValue(), "73.4 \260F");
    auto op_mode = dictionary_->Lookup("Thermostat Op Mode", {F(3)});
    // The instance passed to Lookup appears in the title, padded to three places.
    EXPECT_EQ(op_mode->GetTitle(), "Thermostat Op Mode [  3]");
    EXPECT_TRUE(Takes(*op_mode, 0x1FFE2, 0x42, {3, 0x02}));
    // The first data byte must equal the looked-up instance.
    EXPECT_FALSE(Takes(*op_mode, 0x1FFE2, 0x42, {4, 0x02}));
}

TEST_F(KV2200DictionaryTest, AlarmStatesFollowTheirCodeAndGroup) {
    auto ready = Item("Alarm 03 Ready");
    // The write leads with the alarm's instance bytes F7 48 and puts the state in the third byte.
    EXPECT_EQ(Written(*ready, "Armed"), (Bytes{0xF7, 0x48, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(WrittenDgn(*ready), 0x1FE9Eu);
    auto disconnected = Item("Alarm 27 Triggered");
    auto lpg = Item("Alarm 03 Triggered");
    EXPECT_TRUE(Takes(*disconnected, 0x1FE9F, 0x42, {0x7C, 0x4A, 0x01}));
    // 7C 4A are Alarm 27's instance bytes, so Alarm 03 ignores the frame.
    EXPECT_FALSE(Takes(*lpg, 0x1FE9F, 0x42, {0x7C, 0x4A, 0x01}));
    EXPECT_EQ(Item("Alarm 21 Data Instance")->GetValueMaker()->IsSelection(), true);
    EXPECT_EQ(Item("LPG Level Low")->IsWritable(), Datum::kWritable);
}

TEST_F(KV2200DictionaryTest, TankGeometryPastTheEighthByteGoesOutLong) {
    auto level = dictionary_->Lookup("Tank 4/4 Lvl", {F(1)});
    // Geometry past the eighth byte makes the write 18 bytes long. 12.0 in becomes 120 at bytes 16
    // and 17, low byte first.
    const Bytes data = Written(*level, "12.0 in");
    ASSERT_EQ(data.size(), 18u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[16], 120);
    EXPECT_EQ(data[17], 0);
    EXPECT_EQ(data[8], 0xFF);
    auto counts = dictionary_->Lookup("Tank Cts Per Inch", {F(1)});
    EXPECT_EQ(Written(*counts, "9").size(), 19u);
}

TEST_F(KV2200DictionaryTest, CloneStampEntries) {
    // The clone stamp entries are reached through LookupForParents rather than Lookup.
    auto name = dictionary_->LookupForParents("Clone File Name", {});
    auto date = dictionary_->LookupForParents("Clone Date", {});
    auto time = dictionary_->LookupForParents("Clone Time", {});
    EXPECT_EQ(name->GetTitle(), "Clone File Name");
    for (Datum* item : {name.get(), date.get(), time.get()}) {
        EXPECT_TRUE(item->IsSetting()) << item->GetTitle();
    }
    EXPECT_TRUE(date->SetFromText("03/15/36"));
    EXPECT_TRUE(time->SetFromText("13:30"));
    EXPECT_TRUE(name->SetFromText("coach.qcf"));
    EXPECT_EQ(WrittenDgn(*date), 0x0EF42u);
}

TEST_F(KV2200DictionaryTest, AnyAddressWhileTheTargetIsUnknown) {
    ModelGlobals unknown(0xFF);
    caldrin::KV2200Dictionary dictionary;
    auto item = dictionary.Lookup("DC Source Instance", {});
    // With the target unknown, a frame from address 0x17 is taken as well.
    EXPECT_TRUE(Takes(*item, 0x0EFF9, 0x17, {1, 0, 5}));
}

}  // namespace
}  // namespace qx::dictionary::test
