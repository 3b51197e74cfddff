// Vontar end to end: the real hub on the simulated bus with the ready-made
// vehicle and two simulated PX300s (0x92 and 0x93). Vontar's windows and
// contexts are made in this process on their real mailslots, as its main()
// makes them; or the Vontar program itself is started from the hub's
// module list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/devices/px300.h"
#include "sim/devices/thermostat.h"
#include "tests/support/rig.h"
#include "tests/support/ui/qt_rig.h"
#include "vontar/app/main_window.h"
#include "vontar/catalogue/catalogue.h"
#include "vontar/clone/clone_file.h"
#include "vontar/core/hub_slots.h"
#include "vontar/core/px300_session.h"
#include "vontar/items/report_item.h"

namespace qx::rig {

using kit::Patient;
using kit::ReadFile;
using kit::WaitUntil;
using kit::WriteFile;
namespace vontar_e2e {
namespace {

using namespace std::chrono_literals;
using sim::Px300Device;

constexpr std::uint8_t kFirst = 0x92;  // where the shipped module file expects a PX300
constexpr std::uint8_t kSecond = 0x93;
constexpr std::uint8_t kHubAddress = 0xF9;
constexpr int kDone = 1, kSave = 1018, kClone = 1019, kReboot = 1021, kStatus = 1025;
constexpr int kGeneralSettings = 1037, kNewValue = 1003;

struct ChosenFiles : vontar::ClonePaths {
    std::optional<std::string> save;
    std::optional<std::string> open;
    std::optional<std::string> SavePath(QWidget*) override { return save; }
    std::optional<std::string> OpenPath(QWidget*) override { return open; }
};

// One Vontar as its main() makes it, in this process.
struct Station {
    Station(std::uint8_t target, std::string clientName) : name(std::move(clientName)) {
        context.targetAddress = target;
        context.targetDefaultAddress = target;
        context.clock = &platform::SystemClock::Instance();
        vontar::VontarHubSlots::Failure failure;
        link = vontar::VontarHubSlots::Open(name, &failure);
        if (link == nullptr) {
            ADD_FAILURE() << failure.text;
            return;
        }
        context.hub = link.get();
        window = std::make_unique<vontar::CVontarDlg>(context, *link, name, files);
        window->show();
    }
    ~Station() {
        window.reset();
        context.hub = nullptr;
    }
    QString Status() const { return FindByIdAs<QLineEdit>(*window, kStatus)->text(); }
    // Save For Cloning is offered once the module's pages have been read.
    bool Ready() const { return window != nullptr && FindById(*window, kSave)->isEnabled(); }

    std::string name;
    vontar::VontarContext context;
    std::unique_ptr<vontar::VontarHubSlots> link;
    ChosenFiles files;
    std::unique_ptr<vontar::CVontarDlg> window;
};

bool IsPoll(const RecordedMessage& m, std::uint8_t target) {
    static const std::set<std::uint8_t> codes = {0x1D, 0x1F, 0x11, 0x1B, 0x17,
                                                 0x13, 0x15, 0x19, 0x32};
    const auto& d = m.message.data;
    return m.message.dgn == Px300Device::kProprietary && m.message.source == kHubAddress &&
           m.message.destination == target && d.size() == 8 && codes.count(d[0]) != 0 &&
           std::all_of(d.begin() + 1, d.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The setting lines of a clone file: its header line left out.
std::string WithoutHeader(const std::string& text) {
    return text.substr(std::min(text.size(), text.find('\n') + 1));
}

class VontarEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bench.ok()) << bench.why();
        ASSERT_TRUE(hub.Start()) << hub.why();
        ASSERT_TRUE(hub.WaitForDevices({kFirst, kSecond}, Patient(30s))) << hub.lastReport();
    }

    // A command to the first module as another node would send it.
    void Command(std::uint8_t target, std::initializer_list<std::uint8_t> data) {
        bench.Inject(sim::CanFrame::Make(0x18EF0090u | (target << 8), data));
    }

    Bench bench{{.vehicle = true}};
    Px300Device& first = bench.Add(std::make_unique<Px300Device>(kFirst));
    Px300Device& second = bench.Add(std::make_unique<Px300Device>(kSecond));
    Hub hub{bench};
    // After the bench: the application reads the environment it set.
    ModalGuard guard{Patient(5s)};
};

TEST_F(VontarEndToEnd, ServicesOneModuleAndClonesItIntoAnother) {
    // The first module differs from the second before anything is cloned,
    // with odd raw values wherever a scale has more steps than the format
    // shows: the dead band, every group level and channel data item, the
    // LIN frame interval; the LIN instances move.
    // Its channels have other types than the second's (a fresh module's),
    // so the data values mean other things there until the clone sets the
    // types.
    constexpr std::uint8_t kTypes[10] = {13, 2, 9, 5, 10, 2, 14, 16, 10, 14};
    static_assert(Px300Device::kStartTypes[0] != kTypes[0]);
    Command(kFirst, {0x11, 1, 29, 45, 50, 20, 90, 0xFF});
    for (std::uint8_t c = 1; c <= 10; ++c) {
        const auto odd = [c](int base) { return static_cast<std::uint8_t>(base + 2 * c); };
        Command(kFirst, {0x19, c, odd(1), odd(41), odd(81), odd(121), odd(161), odd(201)});
        Command(kFirst, {0x1F, c, kTypes[c - 1], 0xFF, odd(3), odd(23), odd(43), 0xFF});
        Command(kFirst,
                {0x1B, c, static_cast<std::uint8_t>(0x20 + c), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    Command(kFirst, {0x32, 5, 6, 7, 0xFF, 8, 57, 0xFF});
    // The RV-C devices behind the LIN instances, with odd set points, level
    // and dead band (RV-C commands reach both modules alike).
    bench.Inject(sim::CanFrame::Make(0x19FFF690u, {6, 0xFF, 0xEF, 0x24, 0xFF, 0xFF, 0xFF, 0xFF}));
    bench.Inject(sim::CanFrame::Make(0x19FFE390u, {7, 0xFF, 0xFF, 151, 13, 0xFF, 0xFF, 0xFF}));
    bench.Inject(sim::CanFrame::Make(0x19FEF990u, {8, 0xFF, 0xFF, 0xF1, 0x24, 0xFF, 0xFF, 0xFF}));
    // The thermostats of the ten channels' instances (11 to 20).
    for (std::uint8_t instance = 11; instance <= 20; ++instance) {
        bench.Inject(sim::CanFrame::Make(
            0x19FEF990u, {instance, 0xFF, 0xFF, static_cast<std::uint8_t>(2 * instance + 1), 0x24,
                          0xFF, 0xFF, 0xFF}));
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            return first.Page(0x33)[6] == 57 && first.Page(0x10)[6] == 90 &&
                   first.Page(0x1E, 10)[6] == 63 && first.Page(0x18, 10)[7] == 221 &&
                   !first.Status(0x1FFE4, 7).empty() && !first.Status(0x1FFE2, 8).empty();
        },
        Patient(5s)));

    const std::size_t start = bench.recorder().messageCount();
    const std::time_t now = std::time(nullptr);
    Station a(kFirst, vontar::ClientName(now));
    ASSERT_NE(a.window, nullptr);

    // Registration and the filter for the target, as the hub reports them.
    ASSERT_TRUE(WaitFor([&] { return a.window->logic().Token() != 0; }, 10s));
    std::string table;
    EXPECT_TRUE(WaitUntil(
        [&] {
            table = hub.Console("slots");
            return table.find("Address: 92") != std::string::npos;
        },
        Patient(10s)));
    EXPECT_NE(platform::ToLowerAscii(table).find("slot: " + platform::ToLowerAscii(a.name)),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("Address: 92"), std::string::npos) << table;

    // The nine poll frames, byte for byte, each of them soon among the
    // polls. (Their order within a tick is the window's tick and its short
    // delays, which a loaded machine stretches: the session's unit test
    // holds it on a stepped clock.)
    const std::set<std::string> nine = {
        "1D FF FF FF FF FF FF FF", "1F FF FF FF FF FF FF FF", "11 FF FF FF FF FF FF FF",
        "1B FF FF FF FF FF FF FF", "17 FF FF FF FF FF FF FF", "13 FF FF FF FF FF FF FF",
        "15 FF FF FF FF FF FF FF", "19 FF FF FF FF FF FF FF", "32 FF FF FF FF FF FF FF"};
    std::set<std::string> polled;
    EXPECT_TRUE(WaitFor(
        [&] {
            polled.clear();
            const auto all = bench.recorder().messages();
            for (auto m = all.begin() + static_cast<long>(start); m != all.end(); ++m) {
                if (IsPoll(*m, kFirst)) {
                    polled.insert(Hex(m->message.data));
                }
            }
            return polled == nine;
        },
        10s))
        << ::testing::PrintToString(polled);

    // Once the module has been read: tabs and clone buttons.
    ASSERT_TRUE(WaitFor([&] { return a.Ready(); }, 20s)) << a.Status().toStdString();
    EXPECT_TRUE(WaitFor([&] {
        return a.window->tabs()->isEnabled() && FindById(*a.window, kSave)->isEnabled() &&
               FindById(*a.window, kClone)->isEnabled();
    }));

    // Unit ID 7 through the Change Setting dialog: the row shows it, unmarked,
    // once the module reports it. (The "*" of the write on its way lasts only
    // until the module answers; the window test holds the answer back to see
    // it.)
    ASSERT_TRUE(Click(FindById(a.window->highSide(), kGeneralSettings)));
    QTreeWidget& view = *a.window->highSide().viewList();
    ASSERT_TRUE(WaitFor([&] { return view.topLevelItemCount() > 0; }));
    ASSERT_EQ(view.topLevelItem(0)->text(0).trimmed(), "Unit ID");
    const std::size_t beforeUnit = bench.recorder().messageCount();
    FillAndAccept([](QDialog& dialog) {
        EXPECT_EQ(ClippedTexts(dialog), std::vector<std::string>{});
        FindByIdAs<QLineEdit>(dialog, kNewValue)->setText("7");
    });
    ASSERT_TRUE(DoubleClickRow(view, 0));
    const auto unitId = bench.recorder().WaitForMessage(
        {.dgn = 0xEF00, .source = kHubAddress, .destination = kFirst}, Patient(5s), beforeUnit);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const RecordedMessage& m : bench.recorder().messages(
                     {.dgn = 0xEF00, .source = kHubAddress, .destination = kFirst})) {
                if (Hex(m.message.data) == "1D 07 FF FF FF FF FF FF") {
                    return true;
                }
            }
            return false;
        },
        5s));
    EXPECT_TRUE(unitId);
    ASSERT_TRUE(WaitFor([&] { return first.Page(0x1C)[1] == 7; }, 5s));
    EXPECT_TRUE(WaitFor(
        [&] {
            return view.topLevelItem(0)->text(0) == " Unit ID" &&
                   view.topLevelItem(0)->text(1).trimmed() == "7";
        },
        5s))
        << view.topLevelItem(0)->text(0).toStdString();

    // Each page with the module's live values: kept as pictures, and no
    // text cut short.
    const std::vector<std::string> none;
    a.window->tabs()->setCurrentIndex(0);
    a.window->highSide().outputs()->setCurrentIndex(0);
    emit a.window->highSide().outputs()->activated(0);
    EXPECT_TRUE(WaitFor([&] { return a.window->highSide().statusList()->count() > 0; }, 5s));
    EXPECT_EQ(ClippedTexts(*a.window), none);
    EXPECT_FALSE(Grab(*a.window, "vontar_high_side_outputs").empty());
    a.window->tabs()->setCurrentIndex(1);
    auto* thermostats = FindByIdAs<QComboBox>(a.window->climate(), 1096);
    EXPECT_TRUE(WaitFor([&] { return thermostats->count() == 10; }, 5s));
    thermostats->setCurrentIndex(6);  // output 7, a thermostat
    emit thermostats->activated(6);
    EXPECT_TRUE(WaitFor(
        [&] { return !FindByIdAs<QLineEdit>(a.window->climate(), 1078)->text().isEmpty(); }, 5s));
    EXPECT_EQ(ClippedTexts(*a.window), none);
    EXPECT_FALSE(Grab(*a.window, "vontar_climate_settings").empty());
    a.window->tabs()->setCurrentIndex(2);
    EXPECT_TRUE(
        WaitFor([&] { return a.window->serial().settings()->topLevelItemCount() > 0; }, 5s));
    EXPECT_EQ(ClippedTexts(*a.window), none);
    EXPECT_FALSE(Grab(*a.window, "vontar_lin_serial_interface").empty());
    a.window->tabs()->setCurrentIndex(0);

    // Save For Cloning: 224 blocks, once the RV-C devices behind the LIN
    // instances have reported to the items that follow those instances.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const char* name :
                 {"wh_heat_setpoint", "furnace_outlevel", "furnace_deadband", "tstat_hsetpoint",
                  "thermoheat_01_set_point", "thermoheat_10_set_point"}) {
                if (!a.context.Find(name)->HasValue()) {
                    return false;
                }
            }
            return true;
        },
        10s));
    a.files.save = bench.Path("first.scp");
    ASSERT_TRUE(Click(FindById(*a.window, kSave)));
    // Written once the module's own pages have given every value.
    ASSERT_TRUE(WaitFor([&] { return a.Status().startsWith("Clone File"); }, 15s));
    const std::string saved = ReadFile(*a.files.save);
    std::size_t blocks = 0;
    for (std::size_t at = saved.find(":PX300SET"); at != std::string::npos;
         at = saved.find(":PX300SET", at + 1)) {
        ++blocks;
    }
    // Every eligible item has its block, or a line saying the module gave no
    // value to copy.
    std::size_t unread = 0;
    for (std::size_t at = saved.find(":No Value Available for "); at != std::string::npos;
         at = saved.find(":No Value Available for ", at + 1)) {
        ++unread;
    }
    EXPECT_EQ(blocks + unread, 224u);
    EXPECT_NE(saved.find("MAKE [unit_id   == 7] BYSENDING  EF92 1D 07 FF"), std::string::npos)
        << saved.substr(std::min(saved.size(), saved.find(":PX300SET [unit_id")), 200);

    // A second Vontar on 0x93 loads the file; the module reboots for its
    // channel settings, and comes back from that reboot with its factory
    // settings: the clone sends them again, and finishes only once the
    // module reports every value as the file says.
    Station b(kSecond, vontar::ClientName(now + 30));
    ASSERT_NE(b.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return b.Ready(); }, 20s)) << b.Status().toStdString();
    const std::size_t beforeClone = bench.recorder().messageCount();
    second.ResetSettingsOnNextReboot();
    b.files.open = a.files.save;
    ASSERT_TRUE(Click(FindById(*b.window, kClone)));
    EXPECT_TRUE(b.context.cloning);
    ASSERT_TRUE(WaitFor([&] { return !b.context.cloning; }, 90s)) << b.Status().toStdString() <<
        [&] {
            std::string out;
            for (const auto& st : b.context.cloneSettings) {
                if (!st.item->Reports(st.text)) {
                    out += "\nnot as the file says: " + st.item->Name() + " <" + st.text +
                           "> now " + st.item->ValueText() + " pending " + st.item->PendingText() +
                           (st.sent ? " sent" : " waiting") + (st.refused ? " refused" : "");
                }
            }
            return out;
        }();
    EXPECT_EQ(b.Status(), "Finished Cloning");
    EXPECT_GE(second.reboots(), 2u) << "the reset, and the reboot for the types sent again";
    const auto reset = bench.recorder().WaitForMessage(
        {.dgn = Px300Device::kReset, .source = kHubAddress, .destination = kSecond}, 1s,
        beforeClone);
    ASSERT_TRUE(reset) << "no reboot before the clone finished";
    EXPECT_GE(second.reboots(), 1u);

    // Both modules hold the same settings, and Vontar shows them alike.
    for (std::uint8_t page : {0x10, 0x12, 0x1C, 0x33}) {
        EXPECT_EQ(first.Page(page), second.Page(page)) << "page " << int(page);
    }
    for (std::uint8_t page : {0x1E, 0x18, 0x16}) {
        for (std::uint8_t channel = 1; channel <= 10; ++channel) {
            EXPECT_EQ(first.Page(page, channel), second.Page(page, channel))
                << "page " << int(page) << " channel " << int(channel);
        }
    }
    for (std::uint8_t channel = 1; channel <= 10; ++channel) {
        EXPECT_EQ(first.Page(0x1A, channel)[2], second.Page(0x1A, channel)[2])
            << "capacities of channel " << int(channel);
    }
    EXPECT_EQ(first.Status(0x1FFF7, 6), second.Status(0x1FFF7, 6));
    EXPECT_EQ(first.Status(0x1FFE4, 7), second.Status(0x1FFE4, 7));
    EXPECT_EQ(first.Status(0x1FFE2, 8), second.Status(0x1FFE2, 8));
    ASSERT_EQ(a.context.items.size(), b.context.items.size());
    for (std::size_t i = 0; i < a.context.items.size(); ++i) {
        const vontar::ReportItem& one = *a.context.items[i];
        if (vontar::IsCloneEligible(one)) {
            EXPECT_EQ(one.ExactValueText(), b.context.items[i]->ExactValueText()) << one.Name();
        }
    }
    // The values the format shows whole are written with their decimals.
    for (const char* line : {":PX300SET [global_deadband  ] TO <1.63 F>\r\n",
                             ":PX300SET [LIN_frame_interval  ] TO <5.7>\r\n",
                             ":PX300SET [channel_10_group_1  ] TO <10.5 %>\r\n",
                             ":PX300SET [furnace_outlevel  ] TO <75.5 %>\r\n",
                             ":PX300SET [furnace_deadband  ] TO <1.3 C>\r\n",
                             ":PX300SET [wh_heat_setpoint  ] TO <72.44>\r\n",
                             ":PX300SET [thermoheat_10_set_point  ] TO <61.3>\r\n"}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    }

    // A file saved from the second equals the first but for its header and
    // the target byte.
    b.files.save = bench.Path("second.scp");
    ASSERT_TRUE(Click(FindById(*b.window, kSave)));
    // Written once the module's own pages have given every value.
    ASSERT_TRUE(WaitFor([&] { return b.Status().startsWith("Clone File"); }, 15s));
    std::string again = WithoutHeader(ReadFile(*b.files.save));
    for (std::size_t at = again.find(" EF93 "); at != std::string::npos;
         at = again.find(" EF93 ", at)) {
        again.replace(at, 6, " EF92 ");
    }
    EXPECT_EQ(again, WithoutHeader(saved));

    // Reboot: no poll from the reset until the module announces itself,
    // then polling goes on.
    const std::size_t beforeReboot = bench.recorder().messageCount();
    ASSERT_TRUE(Click(FindById(*a.window, kReboot)));
    ASSERT_TRUE(bench.recorder().WaitForMessage(
        {.dgn = Px300Device::kReset, .source = kHubAddress, .destination = kFirst}, Patient(5s),
        beforeReboot));
    ASSERT_TRUE(WaitFor([&] { return a.Status() == "Ready"; }, 20s)) << a.Status().toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto all = bench.recorder().messages();
            auto announced =
                std::find_if(all.begin() + static_cast<long>(beforeReboot), all.end(),
                             [](const RecordedMessage& m) {
                                 return m.message.dgn == 0xFEEB && m.message.source == kFirst;
                             });
            return std::any_of(announced, all.end(),
                               [](const RecordedMessage& m) { return IsPoll(m, kFirst); });
        },
        10s));
    {
        const auto all = bench.recorder().messages();
        bool resetSeen = false;
        bool announced = false;
        for (std::size_t i = beforeReboot; i < all.size() && !announced; ++i) {
            const auto& m = all[i].message;
            if (m.dgn == Px300Device::kReset && m.destination == kFirst) {
                resetSeen = true;
            } else if (m.dgn == 0xFEEB && m.source == kFirst) {
                announced = resetSeen;
            } else if (resetSeen) {
                if (IsPoll(all[i], kFirst)) {
                    std::string around;
                    for (std::size_t j = beforeReboot; j <= i; ++j) {
                        char line[96];
                        std::snprintf(line, sizeof line, "%05X %02X>%02X %llu %s\n",
                                      unsigned(all[j].message.dgn), all[j].message.source,
                                      all[j].message.destination, (unsigned long long)all[j].atMs,
                                      Hex(all[j].message.data).substr(0, 24).c_str());
                        around += line;
                    }
                    ADD_FAILURE() << "a poll before the module announced itself:\n" << around;
                    break;
                }
            }
        }
        EXPECT_TRUE(announced);
    }

    // Done on both: the hub's client table is empty again.
    ASSERT_TRUE(Click(FindById(*a.window, kDone)));
    ASSERT_TRUE(Click(FindById(*b.window, kDone)));
    EXPECT_TRUE(WaitFor([&] { return !a.window->isVisible() && !b.window->isVisible(); }, 5s));
    EXPECT_EQ(a.Status(), "Mailslot Closed");
    EXPECT_TRUE(hub.WaitForClients(0, Patient(15s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

// The coach has a zone thermostat at instance 11, where the second module's
// channel 1 starts; the first module's channels are moved to 21-30.
class VontarCloneToOtherInstances : public VontarEndToEnd {
  protected:
    sim::ThermostatModel& zone = bench.Add(std::make_unique<sim::ThermostatModel>(0x58, 11));
};

// A clone whose file gives the channels other instances than the module
// has: every thermostat frame goes to an instance the file sets, only once
// the module has taken it, and the thermostats there end as the file says.
TEST_F(VontarCloneToOtherInstances, SendsNoThermostatFrameToAnInstanceTheFileDoesNotSet) {
    for (std::uint8_t c = 1; c <= 10; ++c) {
        Command(kFirst, {0x1F, c, 0xFF, static_cast<std::uint8_t>(20 + c), 0xFF, 0xFF, 0xFF, 0xFF});
    }
    ASSERT_TRUE(WaitUntil([&] { return first.Page(0x1E, 10)[3] == 30; }, Patient(5s)));
    // Its thermostats in Heat, set points 0x24E3 to 0x24F5.
    for (std::uint8_t c = 1; c <= 10; ++c) {
        bench.Inject(sim::CanFrame::Make(
            0x19FEF990u, {static_cast<std::uint8_t>(20 + c), 0xF2, 0xFF,
                          static_cast<std::uint8_t>(0xE1 + 2 * c), 0x24, 0xFF, 0xFF, 0xFF}));
    }
    ASSERT_TRUE(WaitUntil([&] { return first.Status(0x1FFE2, 30).size() == 8; }, Patient(5s)));
    const sim::ThermostatModel::Settings zoneBefore = zone.settings();

    const std::time_t now = std::time(nullptr);
    Station a(kFirst, vontar::ClientName(now));
    ASSERT_NE(a.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return a.Ready(); }, 20s)) << a.Status().toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int n = 1; n <= 10; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "thermoheat_%02d_set_point", n);
                if (!a.context.Find(name)->HasValue()) {
                    return false;
                }
            }
            return true;
        },
        10s));
    a.files.save = bench.Path("instances.scp");
    ASSERT_TRUE(Click(FindById(*a.window, kSave)));
    // Written once the module's own pages have given every value.
    ASSERT_TRUE(WaitFor([&] { return a.Status().startsWith("Clone File"); }, 15s));
    ASSERT_NE(ReadFile(*a.files.save).find(":PX300SET [thermostat_10_opmode  ] TO <2>"),
              std::string::npos);

    Station b(kSecond, vontar::ClientName(now + 30));
    ASSERT_NE(b.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return b.Ready(); }, 20s)) << b.Status().toStdString();
    const std::size_t beforeClone = bench.recorder().messageCount();
    b.files.open = a.files.save;
    ASSERT_TRUE(Click(FindById(*b.window, kClone)));
    ASSERT_TRUE(WaitFor([&] { return !b.context.cloning; }, 90s)) << b.Status().toStdString();
    EXPECT_EQ(b.Status(), "Finished Cloning");

    // The file's instances: the channels' and the LIN thermostat's.
    const std::uint8_t lin = first.Page(0x33)[5];
    const auto all = bench.recorder().messages();
    std::size_t sent = 0;
    for (std::size_t i = beforeClone; i < all.size(); ++i) {
        const auto& m = all[i].message;
        if (m.dgn == sim::ThermostatModel::kCommand && m.source == kHubAddress) {
            ++sent;
            EXPECT_TRUE((m.data[0] >= 21 && m.data[0] <= 30) || m.data[0] == lin) << Hex(m.data);
        }
    }
    EXPECT_GE(sent, 20u);
    EXPECT_EQ(zone.commands(), 0);
    EXPECT_EQ(zone.settings(), zoneBefore);
    for (std::uint8_t instance = 21; instance <= 30; ++instance) {
        EXPECT_EQ(second.Status(0x1FFE2, instance), first.Status(0x1FFE2, instance))
            << int(instance);
        EXPECT_EQ(second.Page(0x1E, static_cast<std::uint8_t>(instance - 20))[3], instance);
    }
}

TEST_F(VontarEndToEnd, CloneLinesWithoutAValueAreLoggedAndNothingIsZeroed) {
    Station b(kSecond, vontar::ClientName(std::time(nullptr)));
    ASSERT_NE(b.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return b.Ready(); }, 20s)) << b.Status().toStdString();
    const auto unitPage = second.Page(0x1C);
    const auto exerciserPage = second.Page(0x12);
    const auto linPage = second.Page(0x33);
    const std::string file = bench.Path("bad.scp");
    ASSERT_TRUE(WriteFile(file,
                          ":PX300SET [unit_id  ] TO <  Err>\r\n"
                          ":PX300SET [unit_id  ] TO 5\r\n"
                          ":PX300SET [exerciser_armed  ] TO <Err>\r\n"
                          ":PX300SET [LIN_frame_interval  ] TO <fast>\r\n"));
    b.files.open = file;
    const std::size_t before = bench.recorder().messageCount();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(Click(FindById(*b.window, kClone)));
    const bool finished = WaitFor([&] { return !b.context.cloning; }, 10s);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished) << b.Status().toStdString();
    // The window says how many lines were not cloned, and which: none
    // was, so it says that nothing was cloned. The name given twice is
    // cloned from its last line alone.
    EXPECT_EQ(b.Status().toStdString(),
              "Nothing cloned, 4 lines not cloned: unit_id <Err> (set again by a later line); "
              "unit_id <>; exerciser_armed <Err>; LIN_frame_interval <fast>");
    for (const char* line :
         {"Not cloned, set again by a later line: unit_id <Err>\n",
          "Not cloned, no value: unit_id <>\n", "Not cloned, no value: exerciser_armed <Err>\n",
          "Not cloned, no value: LIN_frame_interval <fast>\n"}) {
        EXPECT_NE(logged.find(line), std::string::npos) << line << logged;
    }
    // Nothing but polls went to the module, and it holds what it held.
    // Requests (the hub's own device scan among them) change nothing.
    const auto all = bench.recorder().messages();
    for (std::size_t i = before; i < all.size(); ++i) {
        if (all[i].message.source == kHubAddress && all[i].message.destination == kSecond &&
            all[i].message.dgn != 0xEA00) {
            EXPECT_TRUE(IsPoll(all[i], kSecond)) << Hex(all[i].message.data);
        }
    }
    EXPECT_EQ(second.Page(0x1C), unitPage);
    EXPECT_EQ(second.Page(0x12), exerciserPage);
    EXPECT_EQ(second.Page(0x33), linPage);
}

// The module refuses a setting: the status line says so and the module
// keeps its value; taken again, asked anew, it goes. A tripped channel's
// DM1 reaches the status line and changes no item.
TEST_F(VontarEndToEnd, ARefusedSettingIsSaidAndGoesWhenTakenAgainAndATripIsReported) {
    Station a(kFirst, vontar::ClientName(std::time(nullptr)));
    ASSERT_NE(a.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return a.Ready(); }, 20s)) << a.Status().toStdString();
    first.RefuseWrites(Px300Device::kProprietary, {0x1D});
    vontar::ReportItem& unit = *a.context.Find("unit_id");
    EXPECT_EQ(unit.RequestChange("9"), vontar::ChangeResult::kSent);
    // The refusal's code reaches the status line. How often the setting
    // went before the refusal came, and so whose refusal the line names
    // last, is the re-send pace's and the answer bound's to decide against
    // the module's answer time, which a loaded machine stretches: the
    // session's unit tests hold those rules on a stepped clock.
    EXPECT_TRUE(WaitFor([&] { return a.Status().startsWith("1 - Denied"); }, 5s))
        << a.Status().toStdString();
    EXPECT_GE(first.refusedWrites(), 1u);
    EXPECT_EQ(first.Page(0x1C)[1], 1);

    first.AcceptWrites();
    EXPECT_EQ(unit.RequestChange("9"), vontar::ChangeResult::kSent);
    ASSERT_TRUE(WaitFor([&] { return first.Page(0x1C)[1] == 9; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return unit.IsAtPending(); }, 10s));

    const std::string before = unit.ValueText();
    Command(kFirst, {0x1B, 4, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(WaitFor([&] { return a.Status() == "Obsolete routine..."; }, 10s))
        << a.Status().toStdString();
    EXPECT_EQ(unit.ValueText(), before);
}

TEST_F(VontarEndToEnd, WithoutATargetTheStatusSaysSoAndNothingIsWritten) {
    Station none(vontar::kNoTarget, vontar::ClientName(std::time(nullptr)));
    ASSERT_NE(none.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return none.window->logic().Token() != 0; }, 10s));
    const std::size_t start = bench.recorder().messageCount();
    EXPECT_TRUE(WaitFor([&] { return none.Status() == "No target device selected"; }, 5s))
        << none.Status().toStdString();
    // Ten ticks: long enough for polls and a re-send pass to have written.
    QTest::qWait(2500);
    EXPECT_EQ(none.Status(), "No target device selected");
    const auto all = bench.recorder().messages();
    for (std::size_t i = start; i < all.size(); ++i) {
        const auto& m = all[i].message;
        EXPECT_FALSE(m.source == kHubAddress && (m.dgn == 0xEF00 || m.dgn == Px300Device::kReset))
            << std::hex << m.dgn << " to " << int(m.destination);
    }
    const std::string table = hub.Console("slots");
    EXPECT_EQ(table.find("Address: FF"), std::string::npos) << table;
}

TEST_F(VontarEndToEnd, DoneClosesWithinItsBoundWhenTheHubIsGone) {
    Station a(kFirst, vontar::ClientName(std::time(nullptr)));
    ASSERT_NE(a.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return a.window->logic().Token() != 0; }, 10s));
    ASSERT_TRUE(hub.process()->Stop(SIGKILL).has_value());
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(FindById(*a.window, kDone)));
    ASSERT_TRUE(WaitFor([&] { return !a.window->isVisible(); }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, Patient(2500ms));
    // Its unregistration found the hub's slot closed: nothing to wait for.
    EXPECT_EQ(a.Status().toStdString(), qx::toolkit::kHubGoneNotice);
}

// The hub dies while Vontar is ready: within seconds its status line and
// its title say so, and nothing reads "Ready" or offers a clone after.
// A PX300 at RV-C's slowest pace: its statuses only on a change, its DM-RV
// every 5 s, its answers to Vontar's polls 1.5 s late. For half a minute
// Vontar never calls it silent nor blames the adapter, its status stays
// "Ready" and what sends on the module's values stays enabled.
TEST_F(VontarEndToEnd, AModuleAtItsSlowestPaceIsNeverCalledSilent) {
    ASSERT_TRUE(first.ReportStatusEvery(0));
    first.SetDmRvPeriodMs(5000);
    first.SetAnswerDelayMs(1500);
    Station a(kFirst, vontar::ClientName(std::time(nullptr)));
    ASSERT_NE(a.window, nullptr);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(WaitFor([&] { return a.Ready(); }, 30s)) << a.Status().toStdString();
    std::set<std::string> shown;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        shown.insert(a.Status().toStdString());
        QTest::qWait(100);
    }
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, std::set<std::string>{"Ready"});
    for (const char* line : {"not answering", "answering again", "No node is heard"}) {
        EXPECT_EQ(logged.find(line), std::string::npos) << line << "\n" << logged;
    }
    EXPECT_TRUE(FindById(*a.window, kClone)->isEnabled());
    EXPECT_TRUE(FindById(*a.window, kSave)->isEnabled());
}

TEST_F(VontarEndToEnd, AHubThatDiesIsSaidWithinSeconds) {
    Station a(kFirst, vontar::ClientName(std::time(nullptr)));
    ASSERT_NE(a.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return a.Ready(); }, 20s)) << a.Status().toStdString();
    ASSERT_EQ(a.Status(), "Ready");
    // One without a target writes nothing after registering: its look at
    // the hub's slot finds nothing listening.
    Station none(vontar::kNoTarget, vontar::ClientName(std::time(nullptr) + 30));
    ASSERT_NE(none.window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return none.window->logic().Token() != 0; }, 10s));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(hub.process()->Stop(SIGKILL).has_value());
    const std::string gone(qx::toolkit::kHubGoneNotice);
    EXPECT_TRUE(WaitFor(
        [&] { return a.Status().toStdString() == gone && none.Status().toStdString() == gone; },
        3s))
        << a.Status().toStdString() << " / " << none.Status().toStdString();
    QTest::qWait(1500);
    EXPECT_EQ(a.Status().toStdString(), gone);
    EXPECT_EQ(none.Status().toStdString(), gone);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Vontar: " + gone + "\n"), std::string::npos) << logged;
    EXPECT_NE(a.window->windowTitle().toStdString().find(gone), std::string::npos)
        << a.window->windowTitle().toStdString();
    EXPECT_FALSE(FindById(*a.window, kClone)->isEnabled());
    EXPECT_FALSE(FindById(*a.window, kSave)->isEnabled());

    // Done closes at once: there is no hub to answer.
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(FindById(*a.window, kDone)));
    ASSERT_TRUE(WaitFor([&] { return !a.window->isVisible(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, Patient(500ms));
}

// A clone file is a script of the hub too: run from the hub's module list
// for a module, each block's MAKE line sends the exact raw value of the
// module it was saved from, and its test, read through the block's own
// DEFINE and FORMAT lines, is met, so the script completes.
TEST(VontarCloneFileInTheHub, SendsTheExactRawValuesAndEveryTestIsMet) {
    Bench bench;
    ASSERT_TRUE(bench.ok()) << bench.why();
    Px300Device& module = bench.Add(std::make_unique<Px300Device>(kSecond));

    // The blocks of a module whose values the formats show rounded, written
    // as Save For Cloning writes them. The hub sends a block's frame only
    // while its test fails, so each value shows otherwise than the module's
    // own (dead band 2 F, interval 6, levels 100, 126 and 0 %, no set point).
    vontar::VontarContext saved;
    saved.targetAddress = kSecond;
    vontar::BuildCatalogue(saved);
    const std::vector<std::vector<std::uint8_t>> pages = {
        {0x10, 0, 45, 30, 40, 15, 60, 0x00},
        {0x33, 2, 3, 4, 0x01, 6, 43, 0x01},
        {0x18, 1, 203, 3, 5, 7, 9, 11},
    };
    for (const auto& page : pages) {
        vontar::DispatchFrame(saved, 0xEFF9, page);
    }
    // Thermostat 1 at the instance of the module's channel 7 (17), as the
    // climate page points it: the module answers for its own instances.
    saved.Find("thermoheat_01_set_point")->RetargetFixed("1FEF9 11 FF 4", "1FFE2:11 [W4]", 0x11);
    vontar::DispatchFrame(saved, 0x1FFE2, std::vector<std::uint8_t>{0x11, 0xFF, 0xFF, 0xED, 0x24});
    std::string script;
    for (const char* name :
         {"global_deadband", "LIN_frame_interval", "channel_01_group_1", "channel_01_group_2",
          "channel_01_group_6", "thermoheat_01_set_point"}) {
        script += vontar::CloneBlock(*saved.Find(name), "PX300");
    }
    ASSERT_NE(script.find("<2.53 F>"), std::string::npos) << script;
    ASSERT_TRUE(WriteFile(bench.moduleFolder() + "/PX300CLONE.scp", script));
    // The module holds values near the file's, shown alike at the formats'
    // precision (dead band 2.59 F for 2.53 F, set point 72.44 for 72.33):
    // the MAKE lines still send the file's.
    bench.Inject(sim::CanFrame::Make(0x18EF0090u | (kSecond << 8),
                                     {0x11, 0xFF, 46, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    bench.Inject(
        sim::CanFrame::Make(0x19FEF990u, {0x11, 0xFF, 0xFF, 0xEF, 0x24, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(WaitUntil(
        [&] { return module.Page(0x10)[2] == 46 && module.Status(0x1FFE2, 0x11)[3] == 0xEF; },
        Patient(5s)));
    ASSERT_TRUE(WriteFile(bench.moduleFolder() + "/PX300CLONE.RVC",
                          "description=PX300 Clone\r\nscript=PX300CLONE.scp\r\naddress=0-255\r\n"
                          "defaddress=" +
                              std::to_string(kSecond) + "\r\n"));

    const std::string log = bench.Path("replay.log");
    Hub hub(bench, {.windowScript = {"wait-rows 60000 2", "select " + std::to_string(kSecond),
                                     "press 1008", "wait-script 30000 open",
                                     "wait-status 120000 Script Complete", "dump-log " + log,
                                     "script-press 1", "wait-script 30000 closed", "done"}});
    ASSERT_TRUE(hub.Start()) << hub.why();
    EXPECT_EQ(hub.process()->Wait(Patient(180s)), 0) << hub.output() << ReadFile(log);
    EXPECT_EQ(module.Page(0x10)[2], 45);
    EXPECT_EQ(module.Page(0x33)[6], 43);
    EXPECT_EQ(module.Page(0x18, 1)[2], 203);
    EXPECT_EQ(module.Page(0x18, 1)[3], 3);
    EXPECT_EQ(module.Page(0x18, 1)[7], 11);
    EXPECT_EQ(module.Status(0x1FFE2, 0x11),
              (std::vector<std::uint8_t>{0x11, 0xF2, 0, 0xED, 0x24, 0xFF, 0xFF, 0xFF}));
    EXPECT_NE(ReadFile(log).find("Setting global_deadband   TO 2.53 F"), std::string::npos)
        << ReadFile(log);
}

// Started from the hub's module list through the module file that ships
// beside the programs; a wrapper in the module folder records the
// program's process and exit code, which only its parent could see.
TEST(VontarFromTheModuleList, GetsTheAddressesRegistersAndEndsCleanlyOnSigterm) {
    Bench bench({.vehicle = true});
    ASSERT_TRUE(bench.ok()) << bench.why();
    bench.Add(std::make_unique<Px300Device>(kFirst));
    const std::string wrapper = bench.Path("vontar.sh");
    const std::string pidFile = bench.Path("vontar.pid");
    const std::string exitFile = bench.Path("vontar.exit");
    ASSERT_TRUE(WriteFile(wrapper, "#!/bin/sh\n\"" + Program("Vontar") +
                                       "\" \"$@\" &\necho $! > \"" + pidFile +
                                       "\"\nwait $!\necho $? > \"" + exitFile + "\"\n"));
    ASSERT_TRUE(WriteModuleFile(bench, {.name = "Vontar",
                                        .description = "PX300 Service (Vontar)",
                                        .program = wrapper,
                                        .defaultAddress = kFirst}));
    std::filesystem::copy_file(Program("Vontar.RVC"),
                               std::filesystem::path(bench.moduleFolder()) / "Vontar.RVC",
                               std::filesystem::copy_options::overwrite_existing);

    // The vehicle's three devices, the PX300 and the hub itself.
    Hub hub(bench, {.windowScript = RunSelectedModuleScript(kFirst, 5)});
    ASSERT_TRUE(hub.Start()) << hub.why();
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(pidFile).empty(); }, Patient(60s)))
        << hub.output();
    const pid_t vontar = std::stoi(ReadFile(pidFile));

    ASSERT_TRUE(hub.WaitForClients(1, Patient(20s))) << hub.Console("slots");
    std::string table;
    EXPECT_TRUE(WaitUntil(
        [&] {
            table = hub.Console("slots");
            return table.find("Address: 92") != std::string::npos;
        },
        Patient(10s)))
        << table << hub.output();
    EXPECT_NE(table.find("Slot: PX300"), std::string::npos) << table;
    const std::size_t mark = bench.recorder().messageCount();
    EXPECT_TRUE(bench.recorder().WaitForMessage(
        {.dgn = 0xEF00, .source = kHubAddress, .destination = kFirst}, Patient(5s), mark));

    ASSERT_EQ(::kill(vontar, SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(exitFile).empty(); }, Patient(15s)));
    EXPECT_EQ(ReadFile(exitFile), "0\n");
    EXPECT_TRUE(hub.WaitForClients(0, Patient(10s))) << hub.Console("slots");
    EXPECT_EQ(hub.Stop(), 0) << hub.output();
}

}  // namespace
}  // namespace vontar_e2e
}  // namespace qx::rig
