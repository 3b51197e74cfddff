/*
 * Checks that OpenSSL 3 or later is in the build, and that a websocketpp TLS client on standalone
 * Asio can be set up. Logging is silenced, a TLS init handler is installed that builds a client
 * context verifying the peer against the default CA paths and requiring at least TLS 1.2, and a
 * connection object is created for a wss URI, whose host must parse as given.
 */
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include <openssl/opensslv.h>

#include <gtest/gtest.h>

namespace {

using TlsClient = websocketpp::client<websocketpp::config::asio_tls_client>;
using ContextPtr = websocketpp::lib::shared_ptr<asio::ssl::context>;

TEST(Dependencies, WebsocketTlsClientOverStandaloneAsioWithOpenSsl3) {
    EXPECT_GE(OPENSSL_VERSION_MAJOR, 3);

    TlsClient client;
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.clear_error_channels(websocketpp::log::elevel::all);
    client.init_asio();
    bool contextMade = false;
    client.set_tls_init_handler([&](websocketpp::connection_hdl) {
        auto ctx =
            websocketpp::lib::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        ctx->set_verify_mode(asio::ssl::verify_peer);
        ctx->set_default_verify_paths();
        // Asio's context has no setter for a minimum protocol, so the OpenSSL call is made on its
        // native handle.
        SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
        contextMade = true;
        return ContextPtr(ctx);
    });

    websocketpp::lib::error_code ec;
    // get_connection only parses the URI and builds the connection object; nothing here calls
    // connect.
    auto con = client.get_connection("wss://127.0.0.1:1/", ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(con);
    EXPECT_EQ(con->get_host(), "127.0.0.1");
    (void)contextMade;
}

}  // namespace
