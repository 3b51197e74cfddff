#include "hub/cloud/relay_login.h"

#include "hub/cloud/tests/relay_fixture.h"
#include "hub/cloud/tests/silent_listener.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <cstdint>

namespace qx::hub {

using namespace std::chrono_literals;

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
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    RelayLoginTransfer login(200, 500);
    auto start = std::chrono::steady_clock::now();
    RelayLoginResult r = login.Get(login.Url(silent.Host(), "ann", "pw"), "");
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A login answer is a token and a name: a longer one is refused whole
// before it fills the hub's memory, whether its size is announced or not.
TEST(RelayLoginAnswer, IsReadUpToItsBoundAndRefusedPastIt) {
    std::string answer;
    std::string chunk(64u * 1024u, 'x');
    std::size_t taken = 0;
    for (int i = 0; i < 4; ++i) {
        taken += RelayLoginTransfer::OnHttpData(chunk.data(), 1, chunk.size(), &answer);
    }
    EXPECT_EQ(taken, RelayLoginTransfer::kMaxAnswerBytes);
    EXPECT_EQ(RelayLoginTransfer::OnHttpData(chunk.data(), 1, 1, &answer), 0u);
    EXPECT_EQ(answer.size(), RelayLoginTransfer::kMaxAnswerBytes);
    // A size times count that would overflow is refused, not wrapped.
    std::string small;
    EXPECT_EQ(RelayLoginTransfer::OnHttpData(chunk.data(), SIZE_MAX / 2, 4, &small), 0u);
    EXPECT_TRUE(small.empty());
}

TEST_F(RelayLoginTest, AnOversizedAnswerEndsTheLogin) {
    relay_->SetLoginAnswer(qx::sim::LoginAnswer::Oversized);
    RelayLoginTransfer login;
    RelayLoginResult r = login.Get(login.Url(Host(), "ann", "pw"), ca_->certFile());
    EXPECT_EQ(r.code, CURLE_FILESIZE_EXCEEDED);
    EXPECT_LE(r.body.size(), RelayLoginTransfer::kMaxAnswerBytes);
}

// Each failure the technician can act on is named, not only numbered.
TEST(RelayLoginReason, NamesTheFailuresATechnicianCanActOn) {
    EXPECT_EQ(LoginFailureReason(CURLE_OPERATION_TIMEDOUT), "the relay did not answer in time");
    EXPECT_EQ(LoginFailureReason(CURLE_PEER_FAILED_VERIFICATION),
              "the relay's certificate was refused (not trusted, or for another host)");
    EXPECT_EQ(LoginFailureReason(CURLE_GOT_NOTHING),
              "the relay closed the connection without an answer");
    EXPECT_FALSE(LoginFailureReason(CURLE_UNSUPPORTED_PROTOCOL).empty());
    // A refused certificate is named for what is wrong with it.
    const std::pair<long, const char*> certificates[] = {
        {X509_V_ERR_CERT_HAS_EXPIRED, "the relay's certificate has expired"},
        {X509_V_ERR_CERT_NOT_YET_VALID,
         "the relay's certificate is not valid yet (check this computer's clock)"},
        {X509_V_ERR_HOSTNAME_MISMATCH, "the relay's certificate is for another host"},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
         "the relay's certificate is not from a trusted authority"},
        {X509_V_ERR_CERT_REVOKED,
         "the relay's certificate was refused (not trusted, or for another host)"},
    };
    for (const auto& [verify, reason] : certificates) {
        EXPECT_EQ(LoginFailureReason(CURLE_PEER_FAILED_VERIFICATION, verify), reason);
    }
}

}  // namespace

}  // namespace qx::hub
