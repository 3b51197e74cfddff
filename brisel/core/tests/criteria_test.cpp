#include "brisel/core/criteria.h"

#include <gtest/gtest.h>

namespace qx::brisel {
namespace {

ReceivedFrame Status(std::initializer_list<std::uint8_t> data) {
    return ReceivedFrame(kCriterionStatusDgn, data);
}

TEST(Criteria, StatusBitsAndLogLine) {
    GenStartCriteria c;
    EXPECT_EQ(c.DecodeStatus(Status({1, 0xF5, 0xFF, 2, 0x18, 0x01, 30, 9})), "01 - 1E");
    EXPECT_EQ(c.mainCharger.RunStatus.value, 1);
    EXPECT_EQ(c.mainCharger.ArmStatus.value, 1);
    EXPECT_EQ(c.mainCharger.Instance.value, 2);
    EXPECT_EQ(c.mainCharger.Trigger.value, 0x0118);
    EXPECT_EQ(c.mainCharger.Time.value, 30);
    // 0xFF keeps both; 10 in a field clears it.
    c.DecodeStatus(Status({1, 0xFF}));
    EXPECT_EQ(c.mainCharger.ArmStatus.value, 1);
    c.DecodeStatus(Status({1, 0xFA}));
    EXPECT_EQ(c.mainCharger.RunStatus.value, 0);
    EXPECT_EQ(c.mainCharger.ArmStatus.value, 0);
    // Numbers past the table change nothing but are logged.
    EXPECT_EQ(c.DecodeStatus(Status({11, 0xF5, 0xFF, 1, 1, 1, 0xAB})), "0B - AB");
    EXPECT_EQ(c.DecodeStatus(Status({0xFF})), "FF - FF");
    // The external trigger only has its two status values.
    c.DecodeStatus(Status({8, 0xF4, 0xFF, 9, 9, 9, 9, 9}));
    EXPECT_EQ(c.externalTrigger.ArmStatus.value, 1);
    EXPECT_EQ(c[8], &c.externalTrigger);
    EXPECT_EQ(c[11], nullptr);
}

TEST(Criteria, SocTopoffIsNumberZeroAndTen) {
    GenStartCriteria c;
    EXPECT_EQ(c[0], c[10]);
    c.DecodeStatus(Status({0, 0xF4, 0xFF, 1, 160, 0x77, 20, 0x66}));
    EXPECT_EQ(c.socTopoff.Trigger.value, 160);  // data[5] is not read
    EXPECT_EQ(c.socTopoff.Time.value, 20);
    c.DecodeStatus(Status({10, 0xF1, 0xFF, 1, 255}));
    EXPECT_EQ(c.socTopoff.Trigger.value, 160);
    EXPECT_EQ(c.socTopoff.ArmStatus.value, 0);
    EXPECT_EQ(c.socTopoff.RunStatus.value, 1);
    c.DecodeStatus(Status({10, 0xFF, 0xFF, 1, 252}));
    EXPECT_EQ(c.socTopoff.Trigger.value, 0);
}

TEST(Criteria, SocTriggerIsOneSixteenBitValue) {
    struct Case {
        std::uint8_t d4, d5;
        std::uint16_t trigger;  // from 0x1234
    } cases[] = {{0x50, 0xFF, 0xFF50}, {0xFF, 0xFF, 0x1234}, {0xFC, 0xFF, 0}, {0x50, 0xA0, 0xA050}};
    for (const auto& k : cases) {
        GenStartCriteria c;
        c.soc.Trigger.Set(0x1234);
        c.DecodeStatus(Status({9, 0xFF, 0xFF, 1, k.d4, k.d5, 12}));
        EXPECT_EQ(c.soc.Trigger.value, k.trigger) << int(k.d4) << " " << int(k.d5);
    }
}

TEST(Criteria, OwnFieldsOfTheOtherKinds) {
    GenStartCriteria c;
    c.DecodeStatus(Status({3, 0xFF, 0xFF, 4, 0x10, 0x20, 50, 15}));
    EXPECT_EQ(c.autoTemp.Trigger.value, 0x2010);
    EXPECT_EQ(c.autoTemp.DeadBand.value, 15);
    c.DecodeStatus(Status({1, 0xFF, 0xFF, 4, 0x10, 0x20, 50, 15}));
    c.DecodeStatus(Status({6, 0xFF, 0xFF, 0x44, 0x31, 7, 30, 12}));
    const auto& e = c.exerciser;
    const int days[] = {0, 1, 0, 1, 1, 0, 0};  // 0x44: Mon, Wed; 0x31: Thu; Saturday 11 keeps 0
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(e.Days[i].value, days[i]) << i;
    }
    EXPECT_EQ(e.StartHour.value, 7);
    EXPECT_EQ(e.StartMinute.value, 30);
    EXPECT_EQ(e.RunTime.value, 12);
    c.DecodeStatus(Status({7, 0xFF, 0xFF, 8, 1, 1, 1, 1}));
    EXPECT_EQ(c.userSwitch.Delay.value, 8);
    for (int n : {2, 4, 5}) {
        c.DecodeStatus(Status({static_cast<std::uint8_t>(n), 0xFF, 0xFF, 3, 5, 0, 6, 7}));
    }
    EXPECT_EQ(c.secondaryCharger.Instance.value, 3);
    EXPECT_EQ(c.acBackup.Trigger.value, 5);
    EXPECT_EQ(c.topoff.Time.value, 6);
    // Before any frame every value is 0, the dead band included.
    GenStartCriteria fresh;
    EXPECT_EQ(fresh.autoTemp.DeadBand.value, 0);
    EXPECT_FALSE(fresh.autoTemp.DeadBand.received());
}

TEST(Criteria, DemandRecord) {
    GenDemandStatus d;
    // d0: demand 01, internal 00, network 01, external 10 (error); d1: manual
    // 01, in quiet time 00, override 01, lock 11 (kept).
    d.Decode(ReceivedFrame(kGenDemandStatusDgn, {0x91, 0xD1, 22, 30, 7, 0, 15, 0x55}));
    EXPECT_EQ(d.Demand.value, 1);
    EXPECT_EQ(d.InternalDemand.value, 0);
    EXPECT_EQ(d.NetworkDemand.value, 1);
    EXPECT_EQ(d.ExternalActivity.value, 0);
    EXPECT_TRUE(d.ExternalActivity.received());
    EXPECT_EQ(d.ManualOverride.value, 1);
    EXPECT_EQ(d.InQuietTime.value, 0);
    EXPECT_EQ(d.QuietTimeOverride.value, 1);
    EXPECT_FALSE(d.GeneratorLock.received());
    EXPECT_EQ(d.QuietTimeBeginHour.value, 22);
    EXPECT_EQ(d.QuietTimeBeginMinute.value, 30);
    EXPECT_EQ(d.QuietTimeEndHour.value, 7);
    EXPECT_EQ(d.QuietTimeEndMinute.value, 0);
    EXPECT_EQ(d.MinCycleTime.value, 15);
}

TEST(Criteria, CommandLayout) {
    const SentFrame arm = CriterionCommand(1, 0xF4);
    EXPECT_EQ(arm.dgn, 0x1FEFDu);
    EXPECT_EQ(arm.priority, 6);
    EXPECT_EQ(arm.data, (std::array<std::uint8_t, 8>{1, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qx::brisel
