/*
 * Checks how GenStartCriteria and GenDemandStatus decode received status frames into ModuleValue
 * fields, and how CriterionCommand lays out a command. DecodeStatus takes the criterion number
 * from byte 0, picks the criterion through operator[], updates only the fields that kind has, and
 * returns a log line. Each field keeps a value, an error flag and whether it was received, so one
 * frame may set a field, clear it with an error, or leave it alone. One test replays fixed byte
 * patterns through every number and compares the text of every field with a recorded string.
 */
#include "brisel/core/criteria.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::brisel {
namespace {

// Wraps the given bytes in a frame of kCriterionStatusDgn; the list may be shorter than eight
// bytes.
ReceivedFrame Status(std::initializer_list<std::uint8_t> data) {
    return ReceivedFrame(kCriterionStatusDgn, data);
}

TEST(Criteria, StatusBitsAndLogLine) {
    GenStartCriteria c;
    // The log line is byte 0 and byte 6 in two-digit hex: criterion 1 and 30 (0x1E). Byte 1 holds
    // two 2-bit fields, with run status in bits 0-1 and arm status in bits 2-3, so 0xF5 sets both
    // to 1.
    EXPECT_EQ(c.DecodeStatus(Status({1, 0xF5, 0xFF, 2, 0x18, 0x01, 30, 9})), "01 - 1E");
    EXPECT_EQ(c.mainCharger.RunStatus.value, 1);
    EXPECT_EQ(c.mainCharger.ArmStatus.value, 1);
    EXPECT_EQ(c.mainCharger.Instance.value, 2);
    // The trigger is bytes 4-5, low byte first, so 0x18, 0x01 gives 0x0118. The instance is byte 3
    // and the time is byte 6.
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
    // With a one-byte frame there is no byte 6, and the log shows FF in its place.
    EXPECT_EQ(c.DecodeStatus(Status({0xFF})), "FF - FF");
    // The external trigger only has its two status values.
    c.DecodeStatus(Status({8, 0xF4, 0xFF, 9, 9, 9, 9, 9}));
    EXPECT_EQ(c.externalTrigger.ArmStatus.value, 1);
    // operator[] gives nullptr for number 11, one past the table.
    EXPECT_EQ(c[8], &c.externalTrigger);
    EXPECT_EQ(c[11], nullptr);
}

TEST(Criteria, SocTopoffIsNumberZeroAndTen) {
    GenStartCriteria c;
    // Numbers 0 and 10 give the same criterion object.
    EXPECT_EQ(c[0], c[10]);
    c.DecodeStatus(Status({0, 0xF4, 0xFF, 1, 160, 0x77, 20, 0x66}));
    EXPECT_EQ(c.socTopoff.Trigger.value, 160);  // data[5] is not read
    EXPECT_EQ(c.socTopoff.Time.value, 20);
    // Trigger byte 255 keeps the earlier 160. Status 0xF1 gives run 1 and arm 0.
    c.DecodeStatus(Status({10, 0xF1, 0xFF, 1, 255}));
    EXPECT_EQ(c.socTopoff.Trigger.value, 160);
    EXPECT_EQ(c.socTopoff.ArmStatus.value, 0);
    EXPECT_EQ(c.socTopoff.RunStatus.value, 1);
    c.DecodeStatus(Status({10, 0xFF, 0xFF, 1, 252}));
    // Trigger byte 252 clears the trigger to 0.
    EXPECT_EQ(c.socTopoff.Trigger.value, 0);
}

TEST(Criteria, SocTriggerIsOneSixteenBitValue) {
    struct Case {
        std::uint8_t d4, d5;
        std::uint16_t trigger;  // from 0x1234
    } cases[] = {{0x50, 0xFF, 0xFF50}, {0xFF, 0xFF, 0x1234}, {0xFC, 0xFF, 0}, {0x50, 0xA0, 0xA050}};
    // Number 9 reads its trigger from bytes 4-5, low byte first. Only the whole word 0xFFFF keeps
    // the old value; 0xFF in the high byte alone is still a value (0xFF50), and 0xFFFC clears the
    // trigger to 0.
    for (const auto& k : cases) {
        GenStartCriteria c;
        c.soc.Trigger.Set(0x1234);
        c.DecodeStatus(Status({9, 0xFF, 0xFF, 1, k.d4, k.d5, 12}));
        EXPECT_EQ(c.soc.Trigger.value, k.trigger) << int(k.d4) << " " << int(k.d5);
    }
}

TEST(Criteria, OwnFieldsOfTheOtherKinds) {
    GenStartCriteria c;
    // For number 3, the trigger word is bytes 4-5 (0x2010) and the dead band is byte 7.
    c.DecodeStatus(Status({3, 0xFF, 0xFF, 4, 0x10, 0x20, 50, 15}));
    EXPECT_EQ(c.autoTemp.Trigger.value, 0x2010);
    EXPECT_EQ(c.autoTemp.DeadBand.value, 15);
    c.DecodeStatus(Status({1, 0xFF, 0xFF, 4, 0x10, 0x20, 50, 15}));
    // Number 6 reads its days from bytes 3 and 4, two bits per day starting at the low bits. The
    // start hour is byte 5, the minute byte 6 and the run time byte 7.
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
    // Number 7 takes its delay from byte 3.
    EXPECT_EQ(c.userSwitch.Delay.value, 8);
    // Numbers 2, 4 and 5 share the charger layout: instance in byte 3, trigger word in bytes 4-5,
    // time in byte 6.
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
    // A field decoded as an error still counts as received, with its value set to 0.
    EXPECT_TRUE(d.ExternalActivity.received());
    EXPECT_EQ(d.ManualOverride.value, 1);
    EXPECT_EQ(d.InQuietTime.value, 0);
    EXPECT_EQ(d.QuietTimeOverride.value, 1);
    // The value 11 leaves the lock field unreceived.
    EXPECT_FALSE(d.GeneratorLock.received());
    // Bytes 2 to 6 hold the quiet-time begin hour and minute, the end hour and minute, and the
    // minimum cycle time.
    EXPECT_EQ(d.QuietTimeBeginHour.value, 22);
    EXPECT_EQ(d.QuietTimeBeginMinute.value, 30);
    EXPECT_EQ(d.QuietTimeEndHour.value, 7);
    EXPECT_EQ(d.QuietTimeEndMinute.value, 0);
    EXPECT_EQ(d.MinCycleTime.value, 15);
}

// Every field of the criteria and the demand record as text: its value, "e"
// after an error, "-" while not current.
template <class T>
std::string Shown(const char* name, const ModuleValue<T>& field) {
    // For example, value 30 with no error that has been received prints " time=30".
    std::string out = std::string(" ") + name + "=" + std::to_string(field.value);
    return out + (field.error ? "e" : "") + (field.received() ? "" : "-");
}

std::string Shown(const AGSCriterion* k) {
    // A null criterion, as for number 11, prints " none".
    if (k == nullptr) {
        return " none";
    }
    std::string out = Shown("arm", k->ArmStatus) + Shown("run", k->RunStatus);
    // The casts are not exclusive. The number 3 rows show charger fields and then the band, so the
    // auto-temp criterion also passes as an AGSAutoCharger.
    if (const auto* charger = dynamic_cast<const AGSAutoCharger*>(k)) {
        out += Shown("i", charger->Instance) + Shown("t", charger->Trigger) +
               Shown("time", charger->Time);
    }
    if (const auto* temp = dynamic_cast<const AGSAutoTemp*>(k)) {
        out += Shown("band", temp->DeadBand);
    }
    if (const auto* e = dynamic_cast<const AGSExerciser*>(k)) {
        for (const auto& day : e->Days) {
            out += Shown("d", day);
        }
        out += Shown("h", e->StartHour) + Shown("m", e->StartMinute) + Shown("run", e->RunTime);
    }
    if (const auto* u = dynamic_cast<const AGSUserSwitch*>(k)) {
        out += Shown("delay", u->Delay);
    }
    return out;
}

std::string Shown(const GenDemandStatus& d) {
    return Shown("demand", d.Demand) + Shown("qto", d.QuietTimeOverride) +
           Shown("ext", d.ExternalActivity) + Shown("int", d.InternalDemand) +
           Shown("net", d.NetworkDemand) + Shown("man", d.ManualOverride) +
           Shown("inqt", d.InQuietTime) + Shown("lock", d.GeneratorLock) +
           Shown("bh", d.QuietTimeBeginHour) + Shown("bm", d.QuietTimeBeginMinute) +
           Shown("eh", d.QuietTimeEndHour) + Shown("em", d.QuietTimeEndMinute) +
           Shown("cycle", d.MinCycleTime);
}

// Values, errors, reserved values and "no data" in every byte, whole frames
// and short ones, through every criterion number: each field as before.
TEST(Criteria, EveryFieldDecodesAsBefore) {
    // One GenStartCriteria per number takes every pattern in turn, so each row shows what that
    // pattern left on top of the rows before it. The all-0xFF pattern repeats the previous row.
    const std::vector<std::vector<std::uint8_t>> patterns = {
        {0xF5, 0xFF, 2, 0x18, 0x01, 30, 9},
        {0xFA, 0xFF, 0xFC, 0xFD, 0xFE, 0xFB, 0xFC},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xF4, 0x00, 0x44, 0x31, 0x17, 0x3B, 0xFA},
        {0xF1},
        {0xFE, 0xFF, 0xFB, 0xF2, 0xEE, 0xFD, 0x00},
    };
    std::string got;
    // The number runs from 0 to 11 inclusive so that the none case is covered. Numbers 0 and 10
    // decode alike and give identical rows.
    for (std::uint8_t number = 0; number <= 11; ++number) {
        GenStartCriteria c;
        for (const auto& pattern : patterns) {
            // The number is put first so the pattern fills bytes 1 onward.
            std::vector<std::uint8_t> data{number};
            data.insert(data.end(), pattern.begin(), pattern.end());
            c.DecodeStatus(ReceivedFrame(kCriterionStatusDgn, data));
            got += std::to_string(number) + ":" + Shown(c[number]) + "\n";
        }
    }
    // A single record takes all four frames, so the two-byte frame leaves bytes 2 to 7 as the
    // previous frame set them.
    GenDemandStatus d;
    for (const auto& data : std::vector<std::vector<std::uint8_t>>{
             {0x91, 0xD1, 22, 30, 7, 0, 15, 0x55},
             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
             {0xAA, 0xAA, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0x00},
             {0x00, 0x00},
         }) {
        d.Decode(ReceivedFrame(kGenDemandStatusDgn, data));
        got += "demand:" + Shown(d) + "\n";
    }
    // With the first pattern, number 1 shows t=280 (0x0118 from 0x18, 0x01), while 0 and 10 read
    // only byte 4 and show 24. The one-byte pattern {0xF1} changes only arm and run, which the
    // unchanged i, t and time in the next rows confirm.
    EXPECT_EQ(got,
              "0: arm=1 run=1 i=2 t=24 time=30\n"
              "0: arm=0e run=0e i=0e t=0e time=0e\n"
              "0: arm=0e run=0e i=0e t=0e time=0e\n"
              "0: arm=1 run=0 i=68 t=49 time=59\n"
              "0: arm=0 run=1 i=68 t=49 time=59\n"
              "0: arm=0 run=0e i=0e t=242 time=0e\n"
              "1: arm=1 run=1 i=2 t=280 time=30\n"
              "1: arm=0e run=0e i=0e t=65277 time=0e\n"
              "1: arm=0e run=0e i=0e t=65277 time=0e\n"
              "1: arm=1 run=0 i=68 t=5937 time=59\n"
              "1: arm=0 run=1 i=68 t=5937 time=59\n"
              "1: arm=0 run=0e i=0e t=61170 time=0e\n"
              "2: arm=1 run=1 i=2 t=280 time=30\n"
              "2: arm=0e run=0e i=0e t=65277 time=0e\n"
              "2: arm=0e run=0e i=0e t=65277 time=0e\n"
              "2: arm=1 run=0 i=68 t=5937 time=59\n"
              "2: arm=0 run=1 i=68 t=5937 time=59\n"
              "2: arm=0 run=0e i=0e t=61170 time=0e\n"
              "3: arm=1 run=1 i=2 t=280 time=30 band=9\n"
              "3: arm=0e run=0e i=0e t=65277 time=0e band=0e\n"
              "3: arm=0e run=0e i=0e t=65277 time=0e band=0e\n"
              "3: arm=1 run=0 i=68 t=5937 time=59 band=250\n"
              "3: arm=0 run=1 i=68 t=5937 time=59 band=250\n"
              "3: arm=0 run=0e i=0e t=61170 time=0e band=0\n"
              "4: arm=1 run=1 i=2 t=280 time=30\n"
              "4: arm=0e run=0e i=0e t=65277 time=0e\n"
              "4: arm=0e run=0e i=0e t=65277 time=0e\n"
              "4: arm=1 run=0 i=68 t=5937 time=59\n"
              "4: arm=0 run=1 i=68 t=5937 time=59\n"
              "4: arm=0 run=0e i=0e t=61170 time=0e\n"
              "5: arm=1 run=1 i=2 t=280 time=30\n"
              "5: arm=0e run=0e i=0e t=65277 time=0e\n"
              "5: arm=0e run=0e i=0e t=65277 time=0e\n"
              "5: arm=1 run=0 i=68 t=5937 time=59\n"
              "5: arm=0 run=1 i=68 t=5937 time=59\n"
              "5: arm=0 run=0e i=0e t=61170 time=0e\n"
              "6: arm=1 run=1 d=0e d=0 d=0 d=0 d=0 d=0e d=1 h=1 m=30 run=9\n"
              "6: arm=0e run=0e d=0 d=0 d=0 d=0 d=1 d=0e d=1 h=0e m=0e run=0e\n"
              "6: arm=0e run=0e d=0 d=0 d=0 d=0 d=1 d=0e d=1 h=0e m=0e run=0e\n"
              "6: arm=1 run=0 d=0 d=1 d=0 d=1 d=1 d=0 d=1 h=23 m=59 run=250\n"
              "6: arm=0 run=1 d=0 d=1 d=0 d=1 d=1 d=0 d=1 h=23 m=59 run=250\n"
              "6: arm=0 run=0e d=0 d=0e d=0 d=1 d=0e d=0 d=1 h=238 m=0e run=0\n"
              "7: arm=1 run=1 delay=2\n"
              "7: arm=0e run=0e delay=0e\n"
              "7: arm=0e run=0e delay=0e\n"
              "7: arm=1 run=0 delay=68\n"
              "7: arm=0 run=1 delay=68\n"
              "7: arm=0 run=0e delay=0e\n"
              "8: arm=1 run=1\n"
              "8: arm=0e run=0e\n"
              "8: arm=0e run=0e\n"
              "8: arm=1 run=0\n"
              "8: arm=0 run=1\n"
              "8: arm=0 run=0e\n"
              "9: arm=1 run=1 i=2 t=280 time=30\n"
              "9: arm=0e run=0e i=0e t=65277 time=0e\n"
              "9: arm=0e run=0e i=0e t=65277 time=0e\n"
              "9: arm=1 run=0 i=68 t=5937 time=59\n"
              "9: arm=0 run=1 i=68 t=5937 time=59\n"
              "9: arm=0 run=0e i=0e t=61170 time=0e\n"
              "10: arm=1 run=1 i=2 t=24 time=30\n"
              "10: arm=0e run=0e i=0e t=0e time=0e\n"
              "10: arm=0e run=0e i=0e t=0e time=0e\n"
              "10: arm=1 run=0 i=68 t=49 time=59\n"
              "10: arm=0 run=1 i=68 t=49 time=59\n"
              "10: arm=0 run=0e i=0e t=242 time=0e\n"
              "11: none\n"
              "11: none\n"
              "11: none\n"
              "11: none\n"
              "11: none\n"
              "11: none\n"
              "demand: demand=1 qto=1 ext=0e int=0 net=1 man=1 inqt=0 lock=0- bh=22 bm=30 eh=7 "
              "em=0 cycle=15\n"
              "demand: demand=1 qto=1 ext=0e int=0 net=1 man=1 inqt=0 lock=0- bh=22 bm=30 eh=7 "
              "em=0 cycle=15\n"
              "demand: demand=0e qto=0e ext=0e int=0e net=0e man=0e inqt=0e lock=0e bh=0e bm=0e "
              "eh=0e em=0e cycle=250\n"
              "demand: demand=0 qto=0 ext=0 int=0 net=0 man=0 inqt=0 lock=0 bh=0e bm=0e eh=0e "
              "em=0e cycle=250\n");
}

TEST(Criteria, CommandLayout) {
    // CriterionCommand puts the number in byte 0 and the command in byte 1, fills the rest with
    // 0xFF, and uses DGN 0x1FEFD at priority 6.
    const SentFrame arm = CriterionCommand(1, 0xF4);
    EXPECT_EQ(arm.dgn, 0x1FEFDu);
    EXPECT_EQ(arm.priority, 6);
    EXPECT_EQ(arm.data, (std::array<std::uint8_t, 8>{1, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qx::brisel
