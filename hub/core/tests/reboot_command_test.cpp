/*
 * Tests SendRebootCommand, which sends a reset frame to one source address, asks first under a
 * mute mode, and reports the outcome in an OK box. Send routes the question through a lambda that
 * records its text and answers with `yes`, and routes boxes to the Boxes recorder. Each test sets
 * `yes`, the mute mode or the conduit state, calls Send, then compares what was asked, sent and
 * shown.
 */
#include "hub/core/reboot_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/bus/tests/bus_fixture.h"

namespace qx::hub {
namespace {

class RebootCommandTest : public HubTest {
  protected:
    // Keeps each OK box's text instead of showing it.
    struct Boxes : qx::platform::MessageNotifier {
        void ShowMessage(const qx::platform::OkBox& box) override { shown.push_back(box.text); }
        std::vector<std::string> shown;
    };
    // The mute mode is read from the manager on each call, so a case's SetMuteMode applies to the
    // next Send.
    bool Send(std::uint8_t address) {
        return SendRebootCommand(
            address, static_cast<rvc::HubMute>(manager->MuteMode()), *transmitter,
            [this](const std::string& caption, const std::string& text) {
                // Every question must carry the reboot caption; a mismatch fails the test, but the
                // answer is still returned.
                EXPECT_EQ(caption, kRebootCaption);
                asked.push_back(text);
                return yes;
            },
            boxes);
    }
    Boxes boxes;
    std::vector<std::string> asked;
    bool yes = false;
};

TEST_F(RebootCommandTest, UnderTheMuteModeItAsksFirstAndAlwaysSaysWhatHappened) {
    // The DGN ends in the target address 0x93, which the texts print as SA 147.
    const std::vector<SentFrame> reset = {
        {0x17F93, 0xF9, 6, Bytes{0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
    struct Case {
        Mute mute;
        bool yes;
        bool sent;
        const char* question;  // empty: not asked
        const char* box;       // empty: no box
    };
    const Case cases[] = {
        {Mute::kTransmitNormally, false, true, "",
         "The reboot command was sent to the module at SA 147."},
        {Mute::kTransmitNothing, false, false,
         "Quexarion is set to Transmit Nothing (Mute Mode).\r\nSend the reboot command to the "
         "module at SA 147 anyway?",
         ""},
        {Mute::kTransmitNothing, true, true,
         "Quexarion is set to Transmit Nothing (Mute Mode).\r\nSend the reboot command to the "
         "module at SA 147 anyway?",
         "The reboot command was sent to the module at SA 147."},
        {Mute::kHousekeepingOnly, true, true,
         "Quexarion is set to Transmit Housekeeping Messages Only (Mute Mode).\r\nSend the "
         "reboot command to the module at SA 147 anyway?",
         "The reboot command was sent to the module at SA 147."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        manager->SetMuteMode(c.mute);
        // Cleared for each case because the recorders are shared across the loop.
        asked.clear();
        boxes.shown.clear();
        yes = c.yes;
        EXPECT_EQ(Send(0x93), c.sent);
        EXPECT_EQ(Sent(), c.sent ? reset : std::vector<SentFrame>{});
        EXPECT_EQ(asked,
                  *c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        EXPECT_EQ(boxes.shown,
                  *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
}

TEST_F(RebootCommandTest, AResetTheGateHoldsBackIsSaidNotTakenForSent) {
    // A closed conduit holds the frame back even with a yes answer; Send must return false and the
    // box must say so.
    conduit->SetState(kConduitClosed);
    yes = true;
    EXPECT_FALSE(Send(0x93));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(boxes.shown,
              (std::vector<std::string>{"The reboot command was not sent to the module at SA 147: "
                                        "Quexarion has lost its adapter."}));
}

}  // namespace
}  // namespace qx::hub
