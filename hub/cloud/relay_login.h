// The cloud relay's login: one HTTPS GET that answers with a token. The
// transfer blocks, so the hub runs it on a thread of its own
// (RelayLoginJob) and the window goes on meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace qx::hub {

struct RelayLoginResult {
    int code = 0;      // libcurl's result; 0 when an answer came
    std::string body;  // the answer as received
    long verify = 0;   // why the relay's certificate was refused (OpenSSL's X509_V_ERR_*)
};

class RelayLoginTransfer {
  public:
    // Connecting may take this long; the whole transfer at most kTotalMs.
    static constexpr long kConnectMs = 10'000;
    static constexpr long kTotalMs = 30'000;
    // A login answer is a token and an adapter name: anything longer is not
    // one, and is refused before it can fill the hub's memory.
    static constexpr std::size_t kMaxAnswerBytes = 256u * 1024u;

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
    // An answer past kMaxAnswerBytes ends it as a failure. `cancel`, when
    // given, ends it (CURLE_ABORTED_BY_CALLBACK) soon after it is set.
    RelayLoginResult Get(const std::string& url, const std::string& caFile,
                         const std::atomic<bool>* cancel = nullptr);

    // libcurl's write callback: appends to the std::string at `answer`;
    // 0 (which ends the transfer) when the buffer cannot grow or would pass
    // kMaxAnswerBytes.
    static std::size_t OnHttpData(char* bytes, std::size_t size, std::size_t count, void* answer);

  private:
    std::string Escape(const std::string& text) const;

    void* handle_;
    long connectMs_;
    long totalMs_;
};

// What a technician can make of libcurl's result code: why the login did
// not get an answer, and for a refused certificate what was wrong with it
// (`verify`, as RelayLoginResult holds it). Lower case, without a full stop.
std::string LoginFailureReason(int code, long verify = 0);

// One login on a thread of its own. The window thread starts it, looks at
// Done() on its timer and takes the result; ending the job (or Cancel) stops
// a transfer still running.
class RelayLoginJob {
  public:
    RelayLoginJob(std::string url, std::string caFile,
                  long connectMs = RelayLoginTransfer::kConnectMs,
                  long totalMs = RelayLoginTransfer::kTotalMs);
    // Cancels the transfer and waits for the thread (libcurl notices within
    // about a second).
    ~RelayLoginJob();
    RelayLoginJob(const RelayLoginJob&) = delete;
    RelayLoginJob& operator=(const RelayLoginJob&) = delete;

    bool Done() const { return done_.load(std::memory_order_acquire); }
    void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
    // Only once Done(): the result (moved out).
    RelayLoginResult Take();

  private:
    std::string url_;
    std::string caFile_;
    long connectMs_;
    long totalMs_;
    RelayLoginResult result_;  // written by the thread before done_
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace qx::hub
