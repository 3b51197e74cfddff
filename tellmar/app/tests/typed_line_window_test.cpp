// What the terminal shows as sent is what the node takes, whatever arrives
// while a line is typed: the node's text goes above the typed line and no
// key changes it, keys after a line too long to send join it in sight, and
// a line that finds no hub says so. (Clear and the long line itself:
// terminal_window_test.cpp.)
#include <QKeyEvent>

#include "window_fixture.h"

#include "tellmar/core/node_session.h"
#include "toolkit/link/hub_watch.h"

namespace qx::tellmar::testing {

using qx::rig::WaitFor;

namespace {

void Type(TerminalWindow& w, const QString& keys) {
    QTest::keyClicks(&w.box(), keys);
}
void Backspace(TerminalWindow& w, int times) {
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(&w.box(), Qt::Key_Backspace);
    }
}
void Enter(TerminalWindow& w) {
    QTest::keyClick(&w.box(), Qt::Key_Return);
}

TEST_F(TerminalWindowTest, NodeTextGoesAboveTheTypedLineAndNoKeyErasesIt) {
    TerminalWindow w;
    Type(w, "set fan 3");
    Enter(w);
    Type(w, "set heat");
    w.NodeSays({'o', 'k', '\n'});
    ASSERT_TRUE(WaitFor([&] { return w.shown() == "set fan 3\nok\nset heat"; }))
        << w.shown().toStdString();
    // Six presses take "t", "a", "e", "h", " ", "t" off the typed line.
    Backspace(w, 6);
    EXPECT_EQ(w.shown(), "set fan 3\nok\nse");
    Type(w, "heat 1");
    Enter(w);
    EXPECT_EQ(w.NodeLines(), (std::vector<std::string>{"set fan 3", "seheat 1"}));
    EXPECT_EQ(w.shown(), "set fan 3\nok\nseheat 1\n");

    // More presses than the line has characters stop at its start.
    Type(w, "ab");
    w.NodeSays({'o', 'k', '\n'});
    ASSERT_TRUE(WaitFor([&] { return w.shown().endsWith("ok\nab"); })) << w.shown().toStdString();
    Backspace(w, 5);
    EXPECT_EQ(w.shown(), "set fan 3\nok\nseheat 1\nok\n");
    EXPECT_EQ(w.box().line(), "");
}

// Node text without a line end: typed on an empty line the keys follow it
// (a prompt); arriving while a line is typed it ends its own line, and the
// typed line goes on below it until the node ends its line.
TEST_F(TerminalWindowTest, UnendedNodeTextAndTheTypedLineKeepApart) {
    TerminalWindow w;
    w.NodeSays({'>', ' '});
    ASSERT_TRUE(WaitFor([&] { return w.shown() == "> "; }));
    Type(w, "st");
    EXPECT_EQ(w.shown(), "> st");
    w.NodeSays({'T', 'e', 'm', 'p'});
    ASSERT_TRUE(WaitFor([&] { return w.shown() == "> Temp\nst"; })) << w.shown().toStdString();
    w.NodeSays({' ', '2', '1', '\n'});
    ASSERT_TRUE(WaitFor([&] { return w.shown() == "> Temp 21\nst"; })) << w.shown().toStdString();
    w.NodeSays({'>', ' '});
    ASSERT_TRUE(WaitFor([&] { return w.shown() == "> Temp 21\n> \nst"; }))
        << w.shown().toStdString();
    Type(w, "atus");
    Enter(w);
    EXPECT_EQ(w.NodeLines(), std::vector<std::string>{"status"});
    EXPECT_EQ(w.shown(), "> Temp 21\n> \nstatus\n");
}

// Typed fast after a line too long to send: the next line shows as part of
// the long one, which it is, and nothing goes until the technician
// shortens it.
TEST_F(TerminalWindowTest, KeysAfterALineTooLongJoinItInSight) {
    {
        TerminalWindow w;
        const QString eighty(80, QLatin1Char('y'));
        Type(w, eighty);
        Enter(w);
        Type(w, "ver");
        Enter(w);
        EXPECT_EQ(w.shown(),
                  "(line too long: 80 > 79, not sent)\n(line too long: 83 > 79, not sent)\n" +
                      eighty + "ver");
        EXPECT_TRUE(w.NodeLines().empty());
        Backspace(w, 83);
        Type(w, "ver");
        Enter(w);
        EXPECT_EQ(w.NodeLines(), std::vector<std::string>{"ver"});
        EXPECT_TRUE(w.shown().endsWith("not sent)\nver\n")) << w.shown().toStdString();
    }
}

// What the window shows of a key is what the node takes: a character is one
// Windows-1252 byte and Backspace takes it off whole, Tab types a blank
// and keeps the keys that follow, Escape does nothing (nor closes the
// window), and a character the terminal cannot send is named, not typed.
TEST_F(TerminalWindowTest, EveryKeySendsWhatTheWindowShows) {
    TerminalWindow w;
    const auto key = [&](const QString& text, int code = Qt::Key_unknown) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&w.box(), &press);
    };
    key("5");
    key(QString(QChar(0xB0)));
    Backspace(w, 1);
    Type(w, "C");
    Enter(w);
    for (int i = 0; i < 40; ++i) {
        key(QString(QChar(0xB0)));
    }
    Enter(w);
    key(QString(QChar(0x1B)), Qt::Key_Escape);
    key("x");
    key("\t", Qt::Key_Tab);
    key("y");
    key(QString::fromUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80"));  // two characters in one event
    Enter(w);
    EXPECT_EQ(w.NodeLines(), (std::vector<std::string>{"5C", std::string(40, '\xB0'), "x y"}));
    const QString cannot = " cannot be sent: the terminal sends Windows-1252 text)\n";
    EXPECT_EQ(w.shown(), "5C\n" + QString(40, QChar(0xB0)) + "\n(the character U+4E2D" + cannot +
                             "(the character U+1F600" + cannot + "x y\n");
    EXPECT_TRUE(w.dialog().isVisible());
}

// The hub ends with the window open: the window says so in its title and
// text, and a line typed then shows as not sent, even before the watch has
// looked.
TEST_F(TerminalWindowTest, ALineTypedWhenTheHubHasGoneShowsAsNotSent) {
    const QString notice =
        "Quexarion is not running: close this window and start it again from Quexarion";
    TerminalWindow w;
    Type(w, "before");
    Enter(w);
    EXPECT_EQ(w.NodeLines(), std::vector<std::string>{"before"});
    Type(w, "after hub");
    w.HubEnds();
    Enter(w);
    EXPECT_TRUE(w.shown().startsWith(
        "before\nafter hub\n(Quexarion is not running: the line was not sent)\n"))
        << w.shown().toStdString();
    EXPECT_TRUE(WaitFor([&] { return w.dialog().windowTitle().endsWith(notice); }))
        << w.dialog().windowTitle().toStdString();
    EXPECT_EQ(w.shown().count(notice), 1);
}

TEST_F(TerminalWindowTest, TheHubsEndIsSeenWithNothingTyped) {
    TerminalWindow w;
    Type(w, "half");
    w.HubEnds();
    // The watch looks about once a second.
    EXPECT_TRUE(WaitFor([&] { return w.dialog().windowTitle().contains("Quexarion is not"); }))
        << w.dialog().windowTitle().toStdString();
    EXPECT_EQ(w.shown(),
              "Quexarion is not running: close this window and start it again from Quexarion\n"
              "half");
}

// A hub that has said it puts nothing on the bus (disconnected, its
// adapter gone, muted) is not given the line, and the line shows why; once
// it sends again, lines go again.
TEST_F(TerminalWindowTest, ALineTheHubWouldDropShowsAsNotSentWithTheReason) {
    struct Case {
        rvc::HubState state;
        const char* note;
    };
    const std::vector<Case> cases = {
        {{rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally},
         "(Quexarion is not connected to the bus: the line was not sent)"},
        {{rvc::HubLink::kAdapterLost, rvc::HubMute::kTransmitNormally},
         "(Quexarion has lost its adapter: the line was not sent)"},
        {{rvc::HubLink::kOnBus, rvc::HubMute::kTransmitNothing},
         "(Quexarion is set to Transmit Nothing: the line was not sent)"},
        {{rvc::HubLink::kOnBus, rvc::HubMute::kHousekeepingOnly},
         "(Quexarion is set to Transmit Housekeeping Messages Only: the line was not sent)"},
    };
    TerminalWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_TRUE(w.HubTells(c.state));
        // Said once when the hub tells it, before anything is typed.
        const std::string why = qx::toolkit::HubHoldsFrames(c.state);
        ASSERT_TRUE(WaitFor([&] {
            return w.shown().endsWith(QString::fromStdString(LinesHeldLine(why) + "\n"));
        })) << w.shown().toStdString();
        w.box().ClearAll();
        Type(w, "disc");
        Enter(w);
        EXPECT_EQ(w.shown(), QString("disc\n") + c.note + "\n");
        EXPECT_TRUE(w.NodeLines().empty());
    }
    ASSERT_TRUE(w.HubTells({}));
    ASSERT_TRUE(WaitFor([&] { return w.shown().endsWith(QString(kLinesGoAgainLine) + "\n"); }))
        << w.shown().toStdString();
    w.box().ClearAll();
    Type(w, "back");
    Enter(w);
    EXPECT_EQ(w.shown(), "back\n");
    EXPECT_EQ(w.NodeLines(), std::vector<std::string>{"back"});
}

}  // namespace
}  // namespace qx::tellmar::testing
