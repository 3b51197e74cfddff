#include "hub/cloud/relay_login.h"

#include "hub/cloud/tests/relay_fixture.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx::hub {

namespace {

TEST(RelayLoginUrl, EscapesTheCredentialsAndHidesThePasswordForTheConsole) {
    RelayLoginTransfer login;
    ASSERT_TRUE(login.valid());
    EXPECT_EQ(login.Url("relay.example.net", "ann lee", "p&ss=w?rd"),
              "https://relay.example.net/login/credentials.php?username=ann%20lee"
              "&password=p%26ss%3Dw%3Frd");
    EXPECT_EQ(login.RedactedUrl("relay.example.net:8443", "ann"),
              "https://relay.example.net:8443/login/credentials.php?username=ann&password=****");
}

using RelayLoginTest = RelayTest;

TEST_F(RelayLoginTest, TrustsTheExtraAuthorityAndRefusesWithoutIt) {
    RelayLoginTransfer login;
    RelayLoginResult ok = login.Get(login.Url(Host(), "ann lee", "s3cret&"), ca_->certFile());
    EXPECT_EQ(ok.code, CURLE_OK);
    EXPECT_EQ(ok.body, R"({"dongle":"K7-00315","token":"tok-5d1e"})");
    ASSERT_EQ(relay_->Logins().size(), 1u);
    EXPECT_EQ(relay_->Logins()[0].path, "/login/credentials.php");
    EXPECT_EQ(relay_->Logins()[0].userName, "ann lee");
    EXPECT_EQ(relay_->Logins()[0].password, "s3cret&");

    RelayLoginTransfer unchecked;
    RelayLoginResult refused = unchecked.Get(unchecked.Url(Host(), "ann", "pw"), "");
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(relay_->Logins().size(), 1u);
}

// A relay that takes the connection and then says nothing must not hang the
// window that waits for the login.
TEST(RelayLoginTimeout, ASilentRelayEndsTheLoginAsAFailure) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    RelayLoginTransfer login(200, 500);
    auto start = std::chrono::steady_clock::now();
    RelayLoginResult r = login.Get(login.Url(host, "ann", "pw"), "");
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    close(listener);
}

}  // namespace

}  // namespace qx::hub
