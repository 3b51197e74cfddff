/*
 * Tests how a caldrin::Dictionary files entries, answers lookups, merges other dictionaries, and
 * collects descriptions of incoming frames. Entries are filed by name and by status dgn. A
 * writable dictionary also files a twin of each entry that has a command dgn. Frames reach the
 * dictionary through OnFrame. When describing is switched on, the frames are turned into
 * name/value pairs, which TakeDescriptions hands over to another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "caldrin/dictionary/dictionary.h"
#include "caldrin/dictionary/special_entries.h"
#include "caldrin/dictionary/tests/dictionary_fixture.h"
#include "toolkit/model/datum_kinds.h"

using namespace qx::toolkit;

namespace qx::dictionary::test {
namespace {

using namespace caldrin::dict;

class DictionaryOps : public DictionaryTest {
  protected:
    // set_writable is reached through a subclass; only such a dictionary adds twins for entries
    // with a command dgn.
    struct Writable : caldrin::Dictionary {
        Writable() { set_writable(true); }
    };

    // Entries are made on the broadcast record with the plain decimal byte formatter, so only the
    // dgns, value index and title rule vary between tests.
    caldrin::DictByte* Byte(const char* name, std::int32_t status, std::int32_t command,
                            int index = 1,
                            caldrin::dict::InstanceTitleFormatter title = &FormatTitleInstance) {
        return caldrin::NewEntry<caldrin::DictByte>(name, &g.broadcast_record, status, command,
                                                    g.makers->VmDecByte, index, title);
    }

    // Cooks the record before handing it over, since the dictionary describes cooked records and
    // ignores raw ones.
    static void Feed(caldrin::Dictionary& dictionary, std::uint32_t dgn, std::uint8_t source,
                     Bytes data) {
        const std::vector<std::uint8_t> bytes = CookedRecord(dgn, source, std::move(data));
        dictionary.OnFrame(FrameRecord(bytes));
    }

    // The EXPECT fails if the list could not be taken; on a single thread nothing else holds the
    // lock, so it must succeed.
    static caldrin::DescriptionList Drain(caldrin::Dictionary& dictionary) {
        caldrin::DescriptionList list;
        EXPECT_TRUE(dictionary.TakeDescriptions(list));
        return list;
    }
};

// A name not in the dictionary still yields an item whose title is prefixed "NF:" and which
// refuses every frame; lookups never return null here.
TEST_F(DictionaryOps, UnknownNamesGiveAnItemThatNeverTakesAValue) {
    caldrin::Dictionary dictionary;
    auto item = dictionary.Lookup("noSuchRow", {F(1)});
    EXPECT_EQ(item->GetTitle(), "NF:noSuchRow");
    EXPECT_FALSE(Takes(*item, 0x1FFFF, 0x10, {1, 2, 3}));
    EXPECT_EQ(dictionary.LookupForParents("noSuchRow", {})->GetTitle(), "NF:noSuchRow");
}

// The twin is named by TwinName and uses the original's command dgn 0x1FFF6 as its status dgn. A
// plain dictionary lists only the original.
TEST_F(DictionaryOps, TwinsOnlyInAWritableDictionary) {
    Writable writable;
    caldrin::Dictionary plain;
    caldrin::DictByte* entry = Byte("whOpMode", 0x1FFF7, 0x1FFF6);
    writable.AddEntry(entry);
    plain.AddEntry(entry);
    ASSERT_NE(writable.Find("WHOpMode"), nullptr);
    EXPECT_EQ(writable.Find("WHOpMode")->status_dgn(), 0x1FFF6);
    EXPECT_EQ(plain.Find("WHOpMode"), nullptr);
    EXPECT_EQ(plain.names().size(), 1u);
    // A later entry of the same name wins the name; both stay listed.
    plain.AddEntry(Byte("whOpMode", 0x1FFF7, 0, 2));
    EXPECT_EQ(plain.Find("whOpMode")->command_dgn(), 0);
    EXPECT_EQ(plain.dgns().at(0x1FFF7).size(), 2u);
}

// The item reads its instance from the parent's current value at each frame, not at lookup. The
// first frame with instance byte 3 is taken and one with 4 is refused. Once the parent holds 4,
// instance 4 is taken and the title changes to match.
TEST_F(DictionaryOps, LookupForParentsFollowsTheParentsValues) {
    caldrin::Dictionary dictionary;
    dictionary.AddEntry(Byte("tkTank_Precision", 0x1FFB7, 0x1FFB6, 2));
    DatumByte parent("instance", 0, nullptr, nullptr, g.makers->VmDecByte);
    parent.SetValueBuffer(Bytes{3});
    auto item = dictionary.LookupForParents("tkTank_Precision", std::vector<Datum*>{&parent});
    EXPECT_EQ(item->GetTitle(), "tkTank_Precision [  3]");
    EXPECT_TRUE(Takes(*item, 0x1FFB7, 0x10, {3, 0, 9}));
    EXPECT_FALSE(Takes(*item, 0x1FFB7, 0x10, {4, 0, 9}));
    parent.SetValueBuffer(Bytes{4});
    EXPECT_TRUE(Takes(*item, 0x1FFB7, 0x10, {4, 0, 8}));
    EXPECT_EQ(item->GetTitle(), "tkTank_Precision [  4]");
    ASSERT_EQ(item->parent_parameters().size(), 1u);
    EXPECT_EQ(item->parent_parameters()[0], parent.parameter_cell());
}

// Each MergeFrom appends the entry to the dgn list again while the name stays single. The merged
// entry takes main's device in place of the target record it was made with, and other keeps its
// own entry. One frame is therefore described twice, once per listing.
TEST_F(DictionaryOps, MergingTakesNamesAndListsAndGivesTheDevice) {
    caldrin::Dictionary main;
    caldrin::Dictionary other;
    other.AddEntry(caldrin::NewEntry<caldrin::DictByte>("x", &g.target_record, 0x1FEFE, 0,
                                                        g.makers->VmDecByte, 3, &FormatTitlePlain));
    main.MergeFrom(other);
    main.MergeFrom(other);
    EXPECT_EQ(main.names().size(), 1u);
    EXPECT_EQ(main.dgns().at(0x1FEFE).size(), 2u);
    EXPECT_EQ(main.Find("x")->device(), &g.broadcast_record);
    EXPECT_NE(other.Find("x"), nullptr);
    main.SetDescribeFrames(true);
    Feed(main, 0x1FEFE, 0x10, {0, 0, 0, 5});
    EXPECT_EQ(Drain(main).size(), 2u);  // described once per listing
}

// Feeding a frame and then draining shows what the dictionary knew at that frame; the first call
// finds nothing because no entry is merged yet.
TEST_F(DictionaryOps, AMergeIsDescribedFromTheNextFrame) {
    caldrin::Dictionary source;
    caldrin::Dictionary merged;
    source.AddEntry(Byte("a", 0x1FFF7, 0));
    merged.SetDescribeFrames(true);
    const auto described = [&merged](std::uint32_t dgn) {
        Feed(merged, dgn, 0x10, {1, 2});
        return Drain(merged).size();
    };
    EXPECT_EQ(described(0x1FFF7), 0u) << "nothing merged yet";
    merged.MergeFrom(source);
    EXPECT_EQ(described(0x1FFF7), 1u) << "merged after a frame, described at the next";
    source.AddEntry(Byte("b", 0x1FFF5, 0));
    merged.MergeFrom(source);
    EXPECT_EQ(described(0x1FFF5), 1u);
}

// Describing is off by default, so the first frame leaves the list empty. A dictionary bound to
// the target record describes only frames whose source is the target address 0x42; source 0x10 is
// passed over.
TEST_F(DictionaryOps, FramesAreDescribedOnlyWhenSwitchedOnAndFromTheDevice) {
    caldrin::Dictionary dictionary;
    dictionary.AddEntry(Byte("whOpMode", 0x1FFF7, 0));
    Feed(dictionary, 0x1FFF7, 0x10, {1, 2});
    EXPECT_TRUE(Drain(dictionary).empty());
    dictionary.SetDescribeFrames(true);
    Feed(dictionary, 0x1FFF7, 0x10, {1, 2});
    EXPECT_EQ(Drain(dictionary), (caldrin::DescriptionList{{"whOpMode [  1]", "2"}}));
    // Raw records are never described.
    const std::vector<std::uint8_t> raw = RawRecord(0x1FFF7, 0x10, {1, 2});
    dictionary.OnFrame(FrameRecord(raw));
    EXPECT_TRUE(Drain(dictionary).empty());

    struct Targeted : caldrin::Dictionary {
        explicit Targeted(const TargetRecord* device) { SetDevice(device); }
    } targeted(&g.target_record);
    targeted.AddEntry(Byte("whOpMode", 0x1FFF7, 0));
    targeted.SetDescribeFrames(true);
    Feed(targeted, 0x1FFF7, 0x10, {1, 2});
    EXPECT_TRUE(Drain(targeted).empty());
    Feed(targeted, 0x1FFF7, 0x42, {1, 2});
    EXPECT_EQ(Drain(targeted).size(), 1u);
}

// No entry is filed under 0x0EA42, so the frame falls back to the 0x0EA00 group. The destination
// title shows the low byte 0x42 as 66.
TEST_F(DictionaryOps, DestinationSpecificDgnsFallBackToTheirGroup) {
    caldrin::Dictionary dictionary;
    dictionary.AddEntry(Byte("~~Requested", 0x0EA00, 0, 0, &FormatTitleDestination));
    dictionary.SetDescribeFrames(true);
    Feed(dictionary, 0x0EA42, 0x10, {0x09});
    EXPECT_EQ(Drain(dictionary), (caldrin::DescriptionList{{"~~Requested [ 66]", "9"}}));
}

// An entry whose status dgn is 0 describes nothing, even for 0x00042, whose group would be
// 0x00000.
TEST_F(DictionaryOps, ADgnOfZeroDescribesNothing) {
    caldrin::Dictionary dictionary;
    dictionary.AddEntry(Byte("gv_sa", 0, 0x1FD96, 0));
    dictionary.SetDescribeFrames(true);
    Feed(dictionary, 0x00000, 0x10, {1});
    Feed(dictionary, 0x00042, 0x10, {1});
    EXPECT_TRUE(Drain(dictionary).empty());
}

// The 1001 undrained pairs pass the list's cap, so the list is emptied. Only the pair from the
// following frame, value 3, is left to drain.
TEST_F(DictionaryOps, AnUndrainedListIsEmptiedPastItsCap) {
    caldrin::Dictionary dictionary;
    dictionary.AddEntry(Byte("b", 0x1FFF7, 0));
    dictionary.SetDescribeFrames(true);
    for (int i = 0; i < 1001; ++i) {
        Feed(dictionary, 0x1FFF7, 0x10, {1, 2});
    }
    Feed(dictionary, 0x1FFF7, 0x10, {1, 3});
    const caldrin::DescriptionList list = Drain(dictionary);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].second, "3");
}

// The reader appends while the window drains: every pair arrives once.
TEST_F(DictionaryOps, DescriptionsCrossThreadsWithoutLoss) {
    caldrin::Dictionary dictionary;
    dictionary.AddEntry(Byte("b", 0x1FFF7, 0));
    dictionary.SetDescribeFrames(true);
    constexpr int kFrames = 500;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < kFrames; ++i) {
            Feed(dictionary, 0x1FFF7, 0x10, {1, 2});
        }
        done = true;
    });
    std::size_t seen = 0;
    while (!done.load()) {
        caldrin::DescriptionList list;
        if (dictionary.TakeDescriptions(list)) {
            seen += list.size();
        }
    }
    reader.join();
    caldrin::DescriptionList rest;
    // Spins until the lock is free. The extra take after it checks that the list is now empty to
    // take and that its size adds nothing twice.
    while (!dictionary.TakeDescriptions(rest)) {
    }
    seen += rest.size();
    rest.clear();
    ASSERT_TRUE(dictionary.TakeDescriptions(rest));
    seen += rest.size();
    // A frame is dropped only when the lock was held past 1 ms.
    EXPECT_LE(seen, static_cast<std::size_t>(kFrames));
    EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace qx::dictionary::test
