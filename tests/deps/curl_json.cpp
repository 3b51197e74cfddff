/*
 * Checks that the linked libcurl and nlohmann::json work as the program uses them: an easy handle
 * takes an HTTPS URL and percent-escapes text, libcurl reports an OpenSSL TLS backend, and JSON
 * parses into typed values, or into a discarded value on bad input without throwing.
 */
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(Dependencies, CurlEasyHandleAndEscape) {
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    ASSERT_TRUE(curl);
    EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_URL, "https://127.0.0.1/"), CURLE_OK);
    // A length of 0 makes curl_easy_escape measure the string itself; the result must be released
    // with curl_free.
    char* escaped = curl_easy_escape(curl.get(), "a b&c", 0);
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped, "a%20b%26c");
    curl_free(escaped);
    // The OpenSSL flavour: the login relies on its certificate checks.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_NE(std::string(info->ssl_version).find("OpenSSL"), std::string::npos)
        << info->ssl_version;
    curl_global_cleanup();
}

TEST(Dependencies, JsonParse) {
    auto j = nlohmann::json::parse(R"({"token":"abc","dongle":"K7-00315","data":[1,2,255]})");
    EXPECT_EQ(j.at("token").get<std::string>(), "abc");
    EXPECT_EQ(j.at("data").size(), 3u);
    EXPECT_EQ(j.at("data")[2].get<int>(), 255);
    // With no callback and exceptions turned off, bad input gives a discarded value instead of a
    // thrown parse error.
    EXPECT_TRUE(nlohmann::json::parse("not json", nullptr, false).is_discarded());
}

}  // namespace
