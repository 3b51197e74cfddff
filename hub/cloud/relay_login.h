// The cloud relay's login: one blocking HTTPS GET that answers with a token.
#pragma once

#include <string>

namespace qx::hub {

struct RelayLoginResult {
    int code = 0;      // libcurl's result; 0 when an answer came
    std::string body;  // the answer as received
};

class RelayLoginTransfer {
  public:
    // Connecting may take this long; the whole transfer at most kTotalMs.
    static constexpr long kConnectMs = 10'000;
    static constexpr long kTotalMs = 30'000;

    explicit RelayLoginTransfer(long connectMs = kConnectMs, long totalMs = kTotalMs);
    ~RelayLoginTransfer();
    RelayLoginTransfer(const RelayLoginTransfer&) = delete;
    RelayLoginTransfer& operator=(const RelayLoginTransfer&) = delete;

    // False when libcurl could not make a handle.
    bool valid() const { return handle_ != nullptr; }

    // "https://<host>/login/credentials.php?username=<escaped>&password=<escaped>".
    std::string Url(const std::string& host, const std::string& userName,
                    const std::string& password) const;
    // The same with the password shown as "****", for the console.
    std::string RedactedUrl(const std::string& host, const std::string& userName) const;

    // HTTPS only, with libcurl's certificate and host name checks, TLS 1.2 or
    // later, and `caFile` (when not empty) trusted besides the system's
    // authorities. Blocks until the answer, an error or the time-out.
    RelayLoginResult Get(const std::string& url, const std::string& caFile);

    // libcurl's write callback: appends to the std::string at `answer`;
    // 0 (which ends the transfer) when the buffer cannot grow.
    static std::size_t OnHttpData(char* bytes, std::size_t size, std::size_t count, void* answer);

  private:
    std::string Escape(const std::string& text) const;

    void* handle_;
    long connectMs_;
    long totalMs_;
};

}  // namespace qx::hub
