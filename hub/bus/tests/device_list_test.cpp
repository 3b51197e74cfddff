// The device and node list fed through the bus service's intake.
#include "hub/bus/device_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hub/bus/tests/device_list_fixture.h"

namespace qx::hub {

namespace {

// These are the three device fields the tests check. The defaulted operator== lets whole vectors
// of keys be compared with EXPECT_EQ.
struct DeviceKey {
    int source;
    int defaultAddress;
    int identified;
    bool operator==(const DeviceKey&) const = default;
};

// Keys keep the snapshot's device order, so every expectation built from them also checks that
// order.
std::vector<DeviceKey> Keys(const DeviceList::Snapshot& snapshot) {
    std::vector<DeviceKey> keys;
    for (const RVCDevice& d : snapshot.devices) {
        keys.push_back({d.sourceAddress, d.defaultSourceAddress, d.identified});
    }
    return keys;
}

std::vector<int> NodeAddresses(const DeviceList::Snapshot& snapshot) {
    std::vector<int> addresses;
    for (const RVCNode& n : snapshot.nodes) {
        addresses.push_back(n.address);
    }
    return addresses;
}

TEST(RVCNode, IdentificationFieldsEndAtStars) {
    struct Case {
        const char* text;
        const char* make;
        const char* model;
        const char* serial;
        const char* unit;
    };
    // A field counts only if a star closes it. In "A*B", the B has no closing star, so the model
    // is empty. Text after the fourth star is ignored, and "no star" gives four empty fields.
    const Case cases[] = {
        {"A*B*C*D*", "A", "B", "C", "D"},
        {"A*B", "A", "", "", ""},
        {"no star", "", "", "", ""},
        {"**S*U*", "", "", "S", "U"},
        {"Quillmarsh Electronics,Inc.*Service Tool***", "Quillmarsh Electronics,Inc.",
         "Service Tool", "", ""},
        {"M\xE9tal*Mod\xE8le*1*2*extra", "M\xE9tal", "Mod\xE8le", "1", "2"},
    };
    for (const Case& c : cases) {
        rvc::CookedFrameRecord record;
        record.dgn = 0xFEEB;
        record.source = 0x42;
        const std::string text = c.text;
        record.length = static_cast<std::uint16_t>(text.size());
        std::copy(text.begin(), text.end(), record.data.begin());
        // The node takes its address from the record's source and its timeLastSeen from the second
        // argument.
        const RVCNode node(record, 100);
        EXPECT_EQ(node.make, c.make) << c.text;
        EXPECT_EQ(node.model, c.model) << c.text;
        EXPECT_EQ(node.serialNumber, c.serial) << c.text;
        EXPECT_EQ(node.unitNumber, c.unit) << c.text;
        EXPECT_EQ(node.address, 0x42);
        EXPECT_EQ(node.timeLastSeen, 100);
    }
    rvc::CookedFrameRecord other;
    other.dgn = 0x1FECA;
    other.source = 0x42;
    // Only DGN 0xFEEB carries an identification. Any other DGN gives make "Invalid Entry" and an
    // empty model.
    const RVCNode invalid(other, 5);
    EXPECT_EQ(invalid.make, "Invalid Entry");
    EXPECT_EQ(invalid.model, "");
}

TEST_F(DeviceListTest, NodesComeFromProductIdentificationsSingleOrReassembled) {
    // The first text is exactly 8 bytes and goes out as a single frame. The second is longer, so
    // the list must reassemble it from a broadcast transfer.
    ProductId(0x42, "A*B*C*D*");
    ProductId(0x43, "Quillmarsh Electronics,Inc.*Tank Monitor*SN0042*7*");
    auto snapshot = list->TakeSnapshot();
    ASSERT_EQ(NodeAddresses(snapshot), (std::vector<int>{0x42, 0x43}));
    EXPECT_EQ(snapshot.nodes[0].make, "A");
    EXPECT_EQ(snapshot.nodes[0].unitNumber, "D");
    EXPECT_EQ(snapshot.nodes[1].make, "Quillmarsh Electronics,Inc.");
    EXPECT_EQ(snapshot.nodes[1].model, "Tank Monitor");
    EXPECT_EQ(snapshot.nodes[1].serialNumber, "SN0042");
    EXPECT_EQ(snapshot.nodes[1].unitNumber, "7");
    EXPECT_FALSE(list->TakeChanged()) << "nodes alone do not change the device list";

    // A later identification renews the node in place; the same identity
    // again changes nothing the list shows, a new one does (the details of
    // the selected device and the printed list follow it).
    clock.AdvanceSeconds(5);
    ProductId(0x42, "A*B*C*D*");
    // Repeating an identical identification refreshes the node without marking the list changed.
    EXPECT_FALSE(list->TakeChanged());
    clock.AdvanceSeconds(5);
    ProductId(0x42, "E*F*G*H*");
    EXPECT_TRUE(list->TakeChanged());
    snapshot = list->TakeSnapshot();
    // The changed node keeps its place, so the order of node addresses stays 0x42, 0x43.
    ASSERT_EQ(NodeAddresses(snapshot), (std::vector<int>{0x42, 0x43}));
    EXPECT_EQ(snapshot.nodes[0].model, "F");
    EXPECT_EQ(snapshot.nodes[0].timeLastSeen, clock.WallSeconds());
    // Looking up an unknown address returns a reference to the snapshot's shared notFound node,
    // not a new one. Its "Not Found" make is what the export writes for a device without a node.
    EXPECT_EQ(&snapshot.NodeFor(0x50), &snapshot.notFound);
    EXPECT_EQ(snapshot.NodeFor(0x50).make, "Not Found");
}

TEST_F(DeviceListTest, DevicesComeFromDiagnosticMessages) {
    // A device is keyed by its sender together with its default address. Without a node,
    // identified stays 0.
    DmRv(0x42, 0xF5, 0x42);
    EXPECT_EQ(Keys(list->TakeSnapshot()), (std::vector<DeviceKey>{{0x42, 0x42, 0}}));
    EXPECT_TRUE(list->TakeChanged());
    EXPECT_FALSE(list->TakeChanged()) << "cleared as it is read";

    // The same sender with another default address is a second device.
    DmRv(0x42, 0xF5, 0x43);
    EXPECT_EQ(Keys(list->TakeSnapshot()),
              (std::vector<DeviceKey>{{0x42, 0x42, 0}, {0x42, 0x43, 0}}));

    // Its node arrives: identified at the next age pass.
    ProductId(0x42, "A*B*C*D*");
    // This clears the change caused by the node, so the true result after Age shows that the age
    // pass itself marked the list changed.
    list->TakeChanged();
    // Devices that already exist are identified only during Age, not when their node arrives.
    list->Age();
    EXPECT_EQ(Keys(list->TakeSnapshot()),
              (std::vector<DeviceKey>{{0x42, 0x42, 1}, {0x42, 0x43, 1}}));
    EXPECT_TRUE(list->TakeChanged());

    // A new device whose node is known is identified at once.
    DmRv(0x42, 0xF5, 0x44);
    EXPECT_EQ(Keys(list->TakeSnapshot()).back(), (DeviceKey{0x42, 0x44, 1}));
}

TEST_F(DeviceListTest, StatusChangesAreFlaggedOnce) {
    DmRv(0x42, 0xF5, 0x42);
    // A device's first status and a repeat of the same status are not counted as changes.
    DmRv(0x42, 0xF5, 0x42);
    EXPECT_TRUE(list->TakeStatusChanges().empty());
    DmRv(0x42, 0xF4, 0x42);
    // A status that differs from the last one is returned once, with statusChanged set to 1.
    // Taking the changes clears them, and the same status afterwards adds nothing.
    const auto changes = list->TakeStatusChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].status, 0xF4);
    EXPECT_EQ(changes[0].statusChanged, 1);
    EXPECT_TRUE(list->TakeStatusChanges().empty()) << "cleared as taken";
    DmRv(0x42, 0xF4, 0x42);
    EXPECT_TRUE(list->TakeStatusChanges().empty());
}

TEST_F(DeviceListTest, PhantomsAreIdentifiedOnlyUntilTheNextAgePass) {
    DmRv(0x42, 0xF5, 0x42);
    // With the setting on, the next message from an existing device marks it identified even
    // though it has no node. Age then resets identified to 0, because the node is still missing.
    manager->showPhantoms().Set(1);
    // This discards the change from the first message, so the true result below comes from the
    // phantom marking alone.
    list->TakeChanged();
    DmRv(0x42, 0xF5, 0x42);
    EXPECT_EQ(Keys(list->TakeSnapshot()), (std::vector<DeviceKey>{{0x42, 0x42, 1}}));
    EXPECT_TRUE(list->TakeChanged());
    list->Age();
    EXPECT_EQ(Keys(list->TakeSnapshot()), (std::vector<DeviceKey>{{0x42, 0x42, 0}}));
    EXPECT_TRUE(list->TakeChanged());
    // A new device is not made identified by the setting.
    DmRv(0x43, 0xF5, 0x43);
    EXPECT_EQ(Keys(list->TakeSnapshot()).back(), (DeviceKey{0x43, 0x43, 0}));
}

TEST_F(DeviceListTest, LegacyDm1CountsOnlyWhileSupported) {
    Dm1(0x50, 0xF5, 0x50);
    EXPECT_EQ(Keys(list->TakeSnapshot()), (std::vector<DeviceKey>{{0x50, 0x50, 0}}));
    // After the setting is turned off, DGN 0xFECA frames add nothing, while DGN 0x1FECA frames
    // still add devices.
    manager->supportLegacyDM1().Set(0);
    Dm1(0x51, 0xF5, 0x51);
    DmRv(0x52, 0xF5, 0x52);
    EXPECT_EQ(Keys(list->TakeSnapshot()),
              (std::vector<DeviceKey>{{0x50, 0x50, 0}, {0x52, 0x52, 0}}));
}

TEST_F(DeviceListTest, MessagesFromTheGlobalAddressAddNothing) {
    // Single frames, reassembled transfers and diagnostic messages from 0xFF are all ignored,
    // three times over. They leave no node, no device and no change flag.
    for (int i = 0; i < 3; ++i) {
        ProductId(0xFF, "A*B*C*D*");
        ProductId(0xFF, "Quillmarsh Electronics,Inc.*Tank Monitor*SN0042*7*");
        DmRv(0xFF, 0xF5, 0x42);
    }
    const auto snapshot = list->TakeSnapshot();
    EXPECT_TRUE(snapshot.nodes.empty());
    EXPECT_TRUE(snapshot.devices.empty());
    EXPECT_FALSE(list->TakeChanged());
}

TEST_F(DeviceListTest, AgeingDropsSilentEntriesButNeverTheHub) {
    manager->InjectHubRecords();
    ProductId(0x42, "A*B*C*D*");
    DmRv(0x42, 0xF5, 0x42);
    ProductId(0x43, "E*F*G*H*");
    DmRv(0x43, 0xF5, 0x43);
    // The hub's device came before its node, so this first age pass identifies it. TakeChanged
    // then clears the flag, so later checks see only the effects of ageing.
    list->Age();
    list->TakeChanged();

    // 15 s: devices survive; then 0x43 speaks again.
    clock.AdvanceSeconds(15);
    list->Age();
    // Three devices remain: the hub, 0x42 and 0x43.
    EXPECT_EQ(list->TakeSnapshot().devices.size(), 3u);
    EXPECT_FALSE(list->TakeChanged());
    DmRv(0x43, 0xF5, 0x43);
    ProductId(0x43, "E*F*G*H*");

    // 16 s: the device of 0x42 goes and marks the list changed.
    clock.AdvanceSeconds(1);
    list->Age();
    auto snapshot = list->TakeSnapshot();
    EXPECT_EQ(Keys(snapshot), (std::vector<DeviceKey>{{249, 249, 1}, {0x43, 0x43, 1}}));
    EXPECT_TRUE(list->TakeChanged());
    // The node of 0x42 outlives its device: nodes are aged on their own, separate timer.
    EXPECT_EQ(NodeAddresses(snapshot), (std::vector<int>{249, 0x42, 0x43}));

    // 60 s after its identification a node stays (the device of 0x43 has
    // been silent for 45 s and goes); at 61 s the node goes too, without
    // marking the list changed.
    clock.AdvanceSeconds(44);
    list->Age();
    snapshot = list->TakeSnapshot();
    EXPECT_EQ(NodeAddresses(snapshot), (std::vector<int>{249, 0x42, 0x43}));
    EXPECT_EQ(Keys(snapshot), (std::vector<DeviceKey>{{249, 249, 1}}));
    EXPECT_TRUE(list->TakeChanged());
    // At 61 s, 0x42's node is 61 s old and is dropped. Removing a node does not set the change
    // flag.
    clock.AdvanceSeconds(1);
    list->Age();
    EXPECT_EQ(NodeAddresses(list->TakeSnapshot()), (std::vector<int>{249, 0x43}));
    EXPECT_FALSE(list->TakeChanged());

    // Hours later only the hub is left.
    clock.AdvanceSeconds(3600);
    list->Age();
    snapshot = list->TakeSnapshot();
    EXPECT_EQ(Keys(snapshot), (std::vector<DeviceKey>{{249, 249, 1}}));
    EXPECT_EQ(NodeAddresses(snapshot), (std::vector<int>{249}));
}

TEST_F(DeviceListTest, ResetAndHubRecords) {
    DmRv(0x42, 0xF5, 0x42);
    ProductId(0x42, "A*B*C*D*");
    // ResetTables on the manager empties both of the list's tables and marks the list changed.
    manager->ResetTables();
    auto snapshot = list->TakeSnapshot();
    EXPECT_TRUE(snapshot.nodes.empty());
    EXPECT_TRUE(snapshot.devices.empty());
    EXPECT_TRUE(list->TakeChanged());

    manager->InjectHubRecords();
    snapshot = list->TakeSnapshot();
    ASSERT_EQ(NodeAddresses(snapshot), (std::vector<int>{249}));
    EXPECT_EQ(snapshot.nodes[0].make, "Quillmarsh Electronics,Inc.");
    EXPECT_EQ(snapshot.nodes[0].model, "Service Tool");
    EXPECT_EQ(snapshot.nodes[0].serialNumber, "");
    EXPECT_EQ(snapshot.nodes[0].unitNumber, "");
    // The device came first, before its node, so it is identified at the
    // first age pass.
    EXPECT_EQ(Keys(snapshot), (std::vector<DeviceKey>{{249, 249, 0}}));
    // The hub's device starts with status 0xF5 and is not identified until the next age pass.
    EXPECT_EQ(snapshot.devices[0].status, 0xF5);
    list->Age();
    EXPECT_EQ(Keys(list->TakeSnapshot()), (std::vector<DeviceKey>{{249, 249, 1}}));

    // The list can also be cleared and refilled by itself, without going through the manager.
    list->Clear();
    list->InjectHubRecords();
    EXPECT_EQ(NodeAddresses(list->TakeSnapshot()), (std::vector<int>{249}));
}

TEST_F(DeviceListTest, SimulatedReceptionsReachTheList) {
    auto client = Register("SIMDEV");
    // A simulated reception from a registered client goes through the same intake as a received
    // frame. Its data gives status 0x05 and default address 0x60.
    Request(*client, mailslot::EncodeSimulateReceive(0x1FECA, 0x60, Bytes{0x05, 0x60}));
    EXPECT_EQ(Keys(list->TakeSnapshot()), (std::vector<DeviceKey>{{0x60, 0x60, 0}}));
}

// Frames arrive on several threads while the window's thread ages and
// reads the list; every change happens under the intake lock.
TEST_F(DeviceListTest, IntakeThreadsAndTheWindowThreadShareTheList) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> feeders;
    for (int t = 0; t < 3; ++t) {
        feeders.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                // Each feeder cycles through the 40 senders 0x40..0x67, starting 7 apart. Each
                // uses its sender as its default address, so at most 40 devices can exist. The
                // status cycles through four values to produce status changes.
                const auto source = static_cast<std::uint8_t>(0x40 + (i + t * 7) % 40);
                DmRv(source, static_cast<std::uint8_t>(0xF0 + i % 4), source);
                if (i % 5 == 0) {
                    // Every fifth message also sends a long identification, which brings
                    // reassembly into the race.
                    ProductId(source, "Make*Model with a long name*0001*1*");
                }
            }
        });
    }
    std::thread window([&] {
        while (!stop.load()) {
            clock.AdvanceSeconds(1);
            list->Age();
            // The results are discarded: these calls exercise the read-and-clear paths while
            // feeders keep writing.
            list->TakeChanged();
            list->TakeStatusChanges();
            const auto snapshot = list->TakeSnapshot();
            for (const RVCDevice& d : snapshot.devices) {
                // Every device was created with its sender as its default address, so any mismatch
                // would mean an entry was read while half written.
                ASSERT_EQ(d.sourceAddress, d.defaultSourceAddress);
            }
        }
    });
    for (auto& f : feeders) {
        f.join();
    }
    stop = true;
    window.join();
    EXPECT_LE(list->TakeSnapshot().devices.size(), 40u);
}

}  // namespace

}  // namespace qx::hub
