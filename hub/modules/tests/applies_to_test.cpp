// Which devices a module entry applies to: its address sets first, then the
// tests on the node's product identification.
#include <gtest/gtest.h>

#include <string>

#include "hub/modules/module.h"
#include "hub/modules/tests/module_fixtures.h"

namespace qx::hub {

namespace {

// With the default argument the node is present but empty, the state of a node whose
// identification has not arrived; passing std::nullopt instead gives a device whose node is not in
// the list.
ModuleDevice Device(std::uint8_t defaultAddress, std::uint8_t currentAddress,
                    std::optional<ModuleNode> node = ModuleNode{}) {
    return ModuleDevice{defaultAddress, currentAddress, std::move(node)};
}

// Both addresses are fixed at 64, so rows built this way differ only in the node's four texts, in
// the order make, model, serial number, id.
ModuleDevice WithNode(std::string make, std::string model = "", std::string sn = "",
                      std::string id = "") {
    return Device(64, 64,
                  ModuleNode{std::move(make), std::move(model), std::move(sn), std::move(id)});
}

struct Case {
    const char* fixture;
    const char* what;
    ModuleDevice device;
    bool applies;
    // An empty {} expects zero in every slot, so the rows whose addresses rule the device out
    // still expect AppliesTo to write all four results.
    ModuleResults results;  // make, model, serial number, id
};

// The first block of rows turns only on the two address sets; the rest keep the addresses fixed
// and turn on the make, model, serial number and id tests.
TEST(AppliesTo, AddressesThenTests) {
    const Case cases[] = {
        {"every_device.RVC", "any device", Device(1, 254), true, {0, 0, 0, 0}},
        {"every_device.RVC", "hub itself", Device(249, 249), true, {0, 0, 0, 0}},
        {"no_default_addresses.RVC", "no default address marked", Device(1, 1), false, {}},
        {"by_address.RVC", "both addresses marked", Device(65, 137), true, {}},
        {"by_address.RVC", "current address not marked", Device(65, 136), false, {}},
        {"by_address.RVC", "default address not marked", Device(67, 137), false, {}},
        {"by_address.RVC", "addresses swapped", Device(137, 65), false, {}},

        {"make_or_grep.RVC", "make passes", WithNode("X"), true, {3, 0, 0, 0}},
        {"make_or_grep.RVC", "makegrep passes", WithNode("Yonder"), true, {3, 0, 0, 0}},
        {"make_or_grep.RVC", "neither passes", WithNode("XY"), false, {1, 0, 0, 0}},
        {"two_makes.RVC", "second make passes", WithNode("Marsh"), true, {3, 0, 0, 0}},
        {"make_and_model.RVC", "both pass", WithNode("Quill", "AB01"), true, {2, 2, 0, 0}},
        {"make_and_model.RVC", "model fails", WithNode("Quill", "AB1"), false, {2, 1, 0, 0}},
        {"make_and_model.RVC", "make fails", WithNode("quill", "ABX1"), false, {1, 2, 0, 0}},
        {"model_grep.RVC", "a search", WithNode("", "ABC"), true, {0, 2, 0, 0}},
        {"serial_and_id.RVC",
         "serial and id pass",
         WithNode("", "", "SN-0042", "412"),
         true,
         {0, 0, 2, 2}},
        {"serial_and_id.RVC", "id fails", WithNode("", "", "SN-0042", "4123"), false, {0, 0, 2, 1}},
        {"serial_and_id.RVC",
         "serial fails",
         WithNode("", "", "SN-042", "412"),
         false,
         {0, 0, 1, 2}},

        // A node whose identification has not arrived has empty texts; a
        // node missing from the list reads "Not Found".
        {"empty_make.RVC", "identification not arrived", WithNode(""), true, {2, 0, 0, 0}},
        {"empty_make.RVC", "node not listed", Device(64, 64, std::nullopt), false, {1, 0, 0, 0}},
        {"make_or_grep.RVC", "node not listed", Device(64, 64, std::nullopt), false, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.what);
        // Each row reads its fixture afresh, so no row sees tests or results left by an earlier
        // one.
        Module entry = ReadModule(ModuleFixture(c.fixture));
        // Seeded with 9 so that a slot AppliesTo leaves unwritten shows as 9 and cannot pass for
        // an expected 0.
        ModuleResults results{9, 9, 9, 9};
        EXPECT_EQ(entry.AppliesTo(c.device, &results), c.applies);
        EXPECT_EQ(results, c.results);
        // The same answer without a results pointer shows the pointer only receives output and
        // does not change the decision.
        EXPECT_EQ(entry.AppliesTo(c.device), c.applies);
    }
}

TEST(AppliesTo, TheNotFoundNodeIsTestedLikeAnyOther) {
    Module entry = ReadModule(ModuleFixture("make_and_model.RVC"));
    ModuleDevice device = Device(64, 64, std::nullopt);
    // The appended test's pattern is the very text an unlisted node reads, so it passes where the
    // fixture's own make test failed; the make slot then goes from 1 to 3.
    entry.tests.push_back(std::make_unique<ModuleTest>("Not Found"));
    // The make passes through the second make test, the model still fails.
    ModuleResults results{};
    EXPECT_FALSE(entry.AppliesTo(device, &results));
    EXPECT_EQ(results, (ModuleResults{3, 1, 0, 0}));
    // Index 1 holds the model test: once it is erased, the model slot drops to 0 and the make test
    // alone decides, so the entry applies.
    entry.tests.erase(entry.tests.begin() + 1);
    EXPECT_TRUE(entry.AppliesTo(device, &results));
    EXPECT_EQ(results, (ModuleResults{3, 0, 0, 0}));
}

}  // namespace

}  // namespace qx::hub
