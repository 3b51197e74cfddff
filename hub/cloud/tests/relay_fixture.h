// A fake cloud relay on loopback with a certificate from a test authority
// made fresh for each test.
#pragma once

#include "sim/relay/fake_relay.h"
#include "sim/relay/test_ca.h"
#include "tests/kit/scratch.h"
#include "tests/kit/wait.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace qx::hub {

// The bound on anything the relay or the hub has to do: only a failing test
// waits it out, and a busy machine running a sanitizer build can take
// seconds for one TLS handshake.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// The kit's wait with the relay's bound.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = kPatience) {
    return qx::kit::WaitUntil(done, timeout);
}

class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ca_ = std::make_unique<qx::sim::TestCertificateAuthority>(dir_.path(), "relay-ca");
        qx::sim::FakeRelay::Options options;
        options.certificate = ca_->IssueServer("relay", {"127.0.0.1", "localhost"});
        relay_ = std::make_unique<qx::sim::FakeRelay>(options);
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(relay_->port()); }
    std::string WssUri() const { return "wss://127.0.0.1:" + std::to_string(relay_->port()); }

    qx::kit::ScratchDir dir_;
    std::unique_ptr<qx::sim::TestCertificateAuthority> ca_;
    std::unique_ptr<qx::sim::FakeRelay> relay_;
};

}  // namespace qx::hub
