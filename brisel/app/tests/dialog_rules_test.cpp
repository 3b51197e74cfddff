// Every feature dialog follows the module: a control that steps or toggles
// a value of the module is offered only once the module has answered for
// it, and again only after it has answered anew when it restarted.
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <vector>

#include "brisel/app/tests/app_fixture.h"
#include "brisel/core/text_format.h"

namespace qx::brisel::test {
namespace {

using B = MainButton;

struct Report {
    std::uint32_t dgn;
    std::vector<std::uint8_t> data;
};

struct SessionCase {
    const char* name;
    B button;
    // The controls that act on the module's values.
    std::vector<int> controls;
    // A box that shows one of those values, and what it shows once reported.
    int box;
    const char* shown;
    // What the module reports of them.
    std::vector<Report> reports;
};

constexpr std::uint32_t kStatus = 0xEFF9;

const SessionCase kCases[] = {
    {"charge bridge",
     B::ChargeBridge,
     {1484, 1485, 1487, 1488, 1496, 1497, 1493, 1494, 1499, 1500, 1507, 1508, 1516, 1517, 1520,
      1521, 1523, 1524, 1602},
     1483,
     "14.40",
     {{kStatus, {0xBE, 0x20, 0x01, 0x40, 0x01, 0x00, 0x01, 0xC5}},
      {kStatus, {0xAF, 0x20, 0x4E, 0x04, 0x01, 0xF0, 0x00, 0x50}},
      {kStatus, {0xFA, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"water heater",
     B::WaterHeater,
     {1562, 1563, 1559, 1560, 1566, 1567},
     1561,
     "10",
     {{kStatus, {0xB2, 10, 3, 5, 0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"digital outputs",
     B::DigitalOutputs,
     {1548, 1549, 1546, 1547, 1544, 1545},
     1543,
     "8",
     {{kStatus, {0xB4, 10, 20, 8, 0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"slide rooms", B::SlideRooms, {1528, 1529}, 0, "", {{kStatus, {0xD7, 1, 2, 0xFF, 0xFF}}}},
    {"clock watchdog",
     B::Clock,
     {1596, 1597},
     0,
     "",
     {{kStatus, {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 20}}}},
    {"generator auto-start",
     B::GenStart,
     {1030, 1031, 1319, 1320},
     0,
     "",
     {{kStatus, {0xEF, 0x78, 0x00, 0xF0, 0xFF, 0xFF, 0x1E, 0x00}}}},
    {"pump and fill",
     B::PumpFill,
     {1581, 1582, 1584, 1585, 1479, 1480, 1482},
     0,
     "",
     {{kStatus, {0xD4, 0x00, 0x00, 1, 3, 0xFF, 0xFF, 0xFF}}}},
};

TEST_F(MainWindowTest, EveryDialogsControlsWaitForTheModulesAnswerAfterARestart) {
    window->logic().ToggleShowAll();  // every button, whatever the module offers
    window->show();
    for (const SessionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        window->button(c.button)->click();
        auto* dialog = dynamic_cast<FeatureDialog*>(window->dialog(c.button));
        ASSERT_NE(dialog, nullptr);
        dialog->pollTimer().stop();
        const auto offered = [&](bool on) {
            for (int id : c.controls) {
                EXPECT_EQ(platform::FindControl(dialog, id)->isEnabled(), on) << id;
            }
        };
        const auto text = [&] {
            return platform::FindControlAs<QLineEdit>(dialog, c.box)->text().toStdString();
        };
        const auto report = [&] {
            for (const Report& r : c.reports) {
                hub.QueueFrame(r.dgn, r.data);
            }
            window->logic().Pump();
            dialog->TickNow();
        };

        // Before the module has said anything, nothing steps from a guess.
        dialog->TickNow();
        offered(false);
        report();
        offered(true);
        if (c.box != 0) {
            EXPECT_EQ(text(), c.shown);
        }

        // It restarts (its address claim): nothing it said before shows or
        // is stepped from until it answers again.
        hub.QueueFrame(0xEEFF, {0x00, 0x00, 0x00, 0x0E, 0x00, 0xFA, 0x00, 0x00});
        window->logic().Pump();
        dialog->TickNow();
        offered(false);
        if (c.box != 0) {
            EXPECT_EQ(text(), kNotReceived);
        }
        report();
        offered(true);
        dialog->hide();
    }
}

// A typed character that Windows-1252 cannot hold is named, in a box and
// the log, and nothing goes out: never a '?' in its place.
TEST_F(MainWindowTest, ATypedCharacterTheModulesTextCannotHoldIsRefusedAndNamed) {
    struct TypedCase {
        B button;
        int box, press;
        const char* typed;  // UTF-8
        const char* named;
    };
    const TypedCase cases[] = {
        {B::J1939, 1431, 1432, "7\u4E2D", "U+4E2D"},
        {B::J1939, 1431, 1433, "\u0662", "U+0662"},
        {B::Vin, 1437, 1438, "1FTFW1E5XKFA0123\u03A9", "U+03A9"},
        {B::LpgTank, 1518, 1154, "20\U0001F600", "U+1F600"},
    };
    window->logic().ToggleShowAll();
    window->show();
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.named);
        window->button(c.button)->click();
        QWidget* dialog = window->dialog(c.button);
        ASSERT_NE(dialog, nullptr);
        platform::FindControlAs<QLineEdit>(dialog, c.box)->setText(QString::fromUtf8(c.typed));
        const std::size_t sent = hub.written.size();
        const std::size_t boxes = prompts.asks().size();
        platform::FindControlAs<QPushButton>(dialog, c.press)->click();
        const auto shown = BoxesFrom(boxes);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, std::string("The typed text holds the character ") + c.named +
                                     ", which this program cannot send: nothing was sent");
        EXPECT_EQ(hub.written.size(), sent);
        dialog->hide();
    }
}

}  // namespace
}  // namespace qx::brisel::test
