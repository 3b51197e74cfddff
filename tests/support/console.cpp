/*
 * Talks to the hub's developer console over a loopback TCP socket and turns its text reports into
 * data. Connect retries a fresh socket until the console accepts and remembers the port. Command
 * sends one line through Attempt, which treats the answer as whole only once the console's reply
 * to a made-up marker command arrives. When the hub has dropped the connection, Command reconnects
 * to the remembered port once and sends the line again. DevsReport::Parse and SlotClients both
 * split the text with Lines, which breaks on CR or LF and drops empty lines, so "\r\n" endings and
 * blank lines add no entries.
 */
#include "tests/support/console.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>

#include "rvc/numbers.h"
#include "tests/kit/wait.h"

namespace qx::rig {

using kit::Patient;
using kit::WaitUntil;

ConsoleClient::~ConsoleClient() {
    Close();
}

void ConsoleClient::Close() {
    // Close resets fd_ to -1, so a second call, or the destructor after Command's Close, does
    // nothing.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool ConsoleClient::Connect(std::uint16_t port, std::chrono::milliseconds limit,
                            const std::function<bool()>& giveUp) {
    // The port is kept even when no connection comes, so a later Command can still try it again.
    port_ = port;
    WaitUntil(
        [&] {
            // A true giveUp ends the wait at once; fd_ is then still -1, so Connect returns false.
            if (giveUp && giveUp()) {
                return true;
            }
            // Each try uses a new socket, and a socket whose connect failed is closed before the
            // next try.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
                return true;
            }
            ::close(fd);
            return false;
        },
        limit, std::chrono::milliseconds(20));
    // WaitUntil retries every 20 ms until `limit`, and the result is simply whether a descriptor
    // was kept.
    return fd_ >= 0;
}

std::string ConsoleClient::Command(const std::string& line, std::chrono::milliseconds limit) {
    // trouble_ describes only the current command, so it is cleared first.
    trouble_.clear();
    bool gone = false;
    std::string text = Attempt(line, limit, gone);
    // Only a lost connection is retried, and only when some port was ever given; an answer that
    // merely lacked its end is not sent again.
    if (gone && port_ != 0) {
        Close();
        // A hub that dropped a reader it found slow takes the next one at once;
        // the bound is for a loaded machine.
        if (Connect(port_, std::chrono::seconds(10))) {
            // The second try's text and trouble replace the first's answer, and a second loss is
            // not retried.
            text = Attempt(line, limit, gone);
        } else {
            trouble_ += "no new connection; ";
        }
    }
    return text;
}

std::string ConsoleClient::Attempt(const std::string& line, std::chrono::milliseconds limit,
                                   bool& gone) {
    gone = false;
    // The console answers commands in order and names one it does not know,
    // so a made-up command after this one marks where its answer ends: a
    // reply is never cut short because a loaded hub paused in the middle.
    const std::string marker = "rig-end-" + std::to_string(++commands_);
    // commands_ grows on every attempt, so a retry gets a new marker ("rig-end-1", then
    // "rig-end-2"), and the late tail of an earlier attempt's answer cannot end this one.
    const std::string end = "Unrecognized command: " + marker;
    const std::string sent = line + "\r\n" + marker + "\r\n";
    // A missing connection, or a send that fails or writes short, counts as gone, so Command
    // reconnects. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    if (fd_ < 0 ||
        ::send(fd_, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) {
        gone = true;
        return {};
    }
    std::string text;
    // Polling in 100 ms slices lets the deadline be checked even while nothing arrives.
    const auto deadline = std::chrono::steady_clock::now() + Patient(limit);
    while (text.find(end) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // recv giving 0 (the hub closed) and recv failing are both treated as a lost connection.
        if (n <= 0) {
            gone = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t at = text.find(end);
    // Without the marker's reply, the partial text goes back as is, with a note such as "\"devs\":
    // no end after 512 bytes; ".
    if (at == std::string::npos) {
        trouble_ += "\"" + line + "\": " + (gone ? "the hub closed the connection" : "no end") +
                    " after " + std::to_string(text.size()) + " bytes; ";
        return text;
    }
    // The cut is at the start of the marker's reply, so that line never reaches the caller.
    return text.substr(0, at);
}

namespace {
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // A "\r\n" gives two breaks in a row; the empty piece between them is dropped.
        if (c == '\n' || c == '\r') {
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

std::uint8_t HexByte(const std::string& text, std::size_t at) {
    // The value is dereferenced as read, so a caller must point `at` at the two-character field.
    return static_cast<std::uint8_t>(
        *qx::rvc::ReadNumber(text.substr(at, 2), qx::rvc::kLeadingDigits).value);
}
}  // namespace

DevsReport DevsReport::Parse(const std::string& text) {
    DevsReport report;
    // rfind picks the last "Nodes" heading, so of several reports in one text only the newest is
    // parsed. With no heading, the report comes back empty.
    const std::size_t start = text.rfind("Nodes\n\r");
    if (start == std::string::npos) {
        return report;
    }
    bool inDevices = false;
    for (const std::string& line : Lines(text.substr(start))) {
        // Lines before the "Devices" heading are node lines, and lines after it are device lines.
        if (line == "Devices") {
            inDevices = true;
        } else if (inDevices && line.rfind("  SA: ", 0) == 0 && line.size() > 20) {
            // "  SA: 60 [ 96]  DSA: 60 [ 96]   3 sec  ID:1 ..."
            Device device;
            // In the sample line, the source address is read at column 6 and the default address 5
            // characters past "DSA: "; both read 60.
            device.defaultAddress = HexByte(line, line.find("DSA: ") + 5);
            device.identified = line.find("ID:1") != std::string::npos;
            // A source address listed twice keeps the later line's entry.
            report.devices[HexByte(line, 6)] = device;
        } else if (!inDevices && line.size() > 18 && line[0] == ' ' && line[1] == ' ') {
            // "  60 [ 96]  2 sec SIMCO PROBE 1 PR000060 1 "
            const std::size_t sec = line.find(" sec ");
            if (sec != std::string::npos) {
                // Everything after " sec " is the product text, with trailing spaces trimmed; the
                // node address is read at column 2.
                std::string product = line.substr(sec + 5);
                while (!product.empty() && product.back() == ' ') {
                    product.pop_back();
                }
                report.nodeTexts[HexByte(line, 2)] = product;
            }
        }
    }
    return report;
}

bool DevsReport::Identified(std::uint8_t address) const {
    // An address missing from the report counts as not identified.
    auto it = devices.find(address);
    return it != devices.end() && it->second.identified;
}

std::vector<std::string> SlotClients(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(text)) {
        // The report's address counts may run into the first client line.
        const std::size_t client = line.find("Client ID: ");
        // The slot search starts at the client label, so a "  Slot: " only counts after "Client
        // ID: "; with no label, the search from npos finds nothing.
        const std::size_t slot = line.find("  Slot: ", client);
        if (client != std::string::npos && slot != std::string::npos) {
            // With no "  Handle: ", end is npos, and substr takes the rest of the line.
            const std::size_t end = line.find("  Handle: ", slot);
            names.push_back(line.substr(slot + 8, end - slot - 8));
        }
    }
    return names;
}

}  // namespace qx::rig
