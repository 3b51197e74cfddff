// Window tests of the terminal: the real program objects in the test
// process, offscreen, against a stand-in hub on the tests' own mailslot
// folder.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tellmar/app/tellmar_app.h"
#include "tellmar/app/tellmar_dlg.h"
#include "tellmar/app/terminal_box.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/ui/qt_rig.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tests/link_fixture.h"

namespace qx::tellmar::testing {

using Bytes = std::vector<std::uint8_t>;

// The program for target 0x42 (or as `commandLine` says: "" is no device
// selected), registered with the stand-in hub, its window shown. Standard
// input and output are /dev/null unless given.
class TerminalWindow {
  public:
    explicit TerminalWindow(int inputFd = -1, int outputFd = -1,
                            const std::string& commandLine = "66 66") {
        null_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        qx::rig::Application();
        app_.UseFileChooser(&files);
        app_.InitInstance(commandLine, inputFd >= 0 ? inputFd : null_,
                          outputFd >= 0 ? outputFd : null_);
        Bytes registration = Next();
        EXPECT_EQ(registration, mailslot::EncodeRegisterClient(app_.hub()->module_name()));
        hub->Send(app_.hub()->module_name(), mailslot::EncodeClientRegistered(kToken));
        // The target's frames only; no filter for every node without a
        // target.
        if (!commandLine.empty()) {
            EXPECT_EQ(Next(),
                      mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, kToken, 0x42));
            // And what every node sends, to tell a silent node from a silent bus.
            EXPECT_EQ(Next(),
                      mailslot::EncodePgnFilterRequest(mailslot::kAddPGNFilter, kToken, 0xFEEB));
            EXPECT_EQ(Next(),
                      mailslot::EncodePgnFilterRequest(mailslot::kAddPGNFilter, kToken, 0x1FECA));
        }
        dialog().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
        box().setFocus();
    }
    ~TerminalWindow() {
        // Answer the unregistration at once, as the hub does (when it is
        // still there).
        std::thread answer([this] {
            if (hub == nullptr) {
                return;
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end) {
                Bytes m = hub->Next();
                if (!m.empty() && m[0] == mailslot::kUnregisterClient) {
                    hub->Send(name_, mailslot::EncodeClientUnregistered());
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        name_ = app_.hub()->module_name();
        app_.Shutdown();
        answer.join();
        ::close(null_);
    }

    CTellmarDlg& dialog() { return *app_.dialog(); }
    PipeHandler& pipes() { return *app_.pipes(); }
    TerminalBox& box() { return *dialog().terminal(); }
    template <class Control>
    Control& control(int id) {
        auto* c = dialog().findChild<Control*>(QString::number(id));
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }
    QString shown() { return box().toPlainText(); }

    // The next message the program wrote to the hub (empty after 5 s).
    Bytes Next() {
        Bytes m;
        rig::WaitFor([&] {
            m = hub->Next();
            return !m.empty();
        });
        return m;
    }
    // The lines the node takes from what the program has written to the
    // hub so far: the text frames' characters up to each carriage return.
    // Anything else written fails the test.
    std::vector<std::string> NodeLines() {
        for (Bytes m = hub->Next(); !m.empty(); m = hub->Next()) {
            const auto frame = mailslot::DecodeSendFromAddress(m);
            if (!frame || frame->dgn != 0x17E42) {
                ADD_FAILURE() << "not a text frame to the node";
                continue;
            }
            for (std::uint8_t c : frame->data) {
                if (c == 0) {
                    break;
                }
                if (c == '\r') {
                    nodeLines_.push_back(std::exchange(nodePending_, {}));
                } else {
                    nodePending_.push_back(static_cast<char>(c));
                }
            }
        }
        return nodeLines_;
    }
    toolkit::HubConnection& connection() { return *app_.hub(); }
    // The hub tells the program what it does with the frames it is asked
    // to send; returns once the program has read it.
    bool HubTells(rvc::HubState state) {
        hub->Send(app_.hub()->module_name(), mailslot::EncodeHubState(state));
        return rig::WaitFor([&] { return connection().hub_state() == state; });
    }
    // The hub ends, as a hub killed would: its slot closes.
    void HubEnds() { hub.reset(); }
    // Text from the node at 0x42 to `to`.
    void NodeSays(Bytes text, std::uint8_t to = 0xF9) {
        hub->Send(app_.hub()->module_name(),
                  toolkit::CookedRecord(0x17E00 + to, 0x42, std::move(text)));
    }

    static constexpr std::uint32_t kToken = 0x5151;
    std::unique_ptr<toolkit::FakeHub> hub = std::make_unique<toolkit::FakeHub>();
    qx::rig::FakeFileChooser files;

  private:
    std::vector<std::string> nodeLines_;
    std::string nodePending_;
    int null_ = -1;
    std::string name_;
    CTellmarApp app_;
};

// Window tests: the rig's application and its guard against unanswered
// modal windows.
class TerminalWindowTest : public qx::rig::QtTest {};

// A text frame as the program writes it.
inline Bytes TextFrame(std::uint8_t own, Bytes data) {
    Bytes frame{0x01, own, 0x42, 0x7E, 0x01, 0x00, 0x07, 0x08, 0x00};
    frame.reserve(17);
    for (std::uint8_t b : data) {
        frame.push_back(b);
    }
    return frame;
}

}  // namespace qx::tellmar::testing
