// The hub's developer console as a developer uses it: a TCP client on
// loopback; and what its "devs" and "slots" reports say.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qx::rig {

class ConsoleClient {
  public:
    ConsoleClient() = default;
    ~ConsoleClient();
    ConsoleClient(const ConsoleClient&) = delete;
    ConsoleClient& operator=(const ConsoleClient&) = delete;

    // Tries until the console answers, `giveUp` holds (the program
    // ended, say) or `limit` passes.
    bool Connect(std::uint16_t port, std::chrono::milliseconds limit,
                 const std::function<bool()>& giveUp = {});
    bool connected() const { return fd_ >= 0; }
    // Sends a command line and gathers what comes back until the console
    // has answered it in full (at most `limit`, stretched by Patient). A
    // connection the hub has closed (it drops a client that falls behind)
    // is opened again once and the command sent again.
    std::string Command(const std::string& line,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
    // How the last command went when its answer was not whole: for a
    // failure message, since an empty answer alone tells nothing.
    const std::string& lastTrouble() const { return trouble_; }

  private:
    // One try; `gone` tells that the connection was found closed.
    std::string Attempt(const std::string& line, std::chrono::milliseconds limit, bool& gone);
    void Close();

    int fd_ = -1;
    std::uint16_t port_ = 0;
    unsigned commands_ = 0;
    std::string trouble_;
};

// The last "devs" report in a console text.
struct DevsReport {
    struct Device {
        std::uint8_t defaultAddress = 0;
        bool identified = false;
    };
    std::map<std::uint8_t, Device> devices;  // by source address
    // Each node's product identification as the report prints it
    // ("Make Model Serial Unit").
    std::map<std::uint8_t, std::string> nodeTexts;

    static DevsReport Parse(const std::string& text);
    bool Identified(std::uint8_t address) const;
};

// The client names of a "slots" report, in its order.
std::vector<std::string> SlotClients(const std::string& text);

}  // namespace qx::rig
