/*
 * Carries out the relay login over libcurl: a transfer object owns one easy handle, builds the
 * login URL with the user name and password escaped, and runs one blocking HTTPS GET whose answer
 * is gathered into a bounded string. LoginFailureReason turns the transfer's result code, and for
 * a refused certificate OpenSSL's verify result, into a sentence for the technician. RelayLoginJob
 * runs one transfer on a thread of its own; the window thread polls Done, then calls Take, and
 * ending the job cancels the transfer and joins the thread.
 */
#include "hub/cloud/relay_login.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>

namespace qx::hub {

namespace {

constexpr const char* kLoginPath = "/login/credentials.php";

CURL* MakeHandle() {
    // Global initialisation is not safe to race; do it once for the process.
    static std::once_flag once;
    // The first call's result is kept, so when global initialisation fails every later handle is
    // null as well, and Get answers CURLE_FAILED_INIT without trying again.
    static CURLcode initResult = CURLE_OK;
    std::call_once(once, [] { initResult = curl_global_init(CURL_GLOBAL_ALL); });
    if (initResult != CURLE_OK)
        return nullptr;
    return curl_easy_init();
}

// Adds the extra authorities to the store libcurl has already filled with
// the system's, so that both are trusted.
CURLcode AddCaFile(CURL*, void* sslContext, void* caFile) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    const auto* file = static_cast<const std::string*>(caFile);
    // Loading adds to the context's store rather than replacing it; a file that cannot be read
    // ends the transfer with CURLE_SSL_CACERT_BADFILE, which LoginFailureReason explains as an
    // unreadable setting.
    if (SSL_CTX_load_verify_locations(ctx, file->c_str(), nullptr) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

int StopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // libcurl calls this during the transfer; any nonzero return aborts it with
    // CURLE_ABORTED_BY_CALLBACK, so a Cancel takes effect at the next progress call.
    return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

RelayLoginTransfer::RelayLoginTransfer(long connectMs, long totalMs)
    : handle_(MakeHandle()), connectMs_(connectMs), totalMs_(totalMs) {}

RelayLoginTransfer::~RelayLoginTransfer() {
    if (handle_ != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::string RelayLoginTransfer::Escape(const std::string& text) const {
    // curl_easy_escape takes an int length, so a longer text gives an empty string instead of a
    // cut one. Characters outside the unreserved set become percent codes: "a b&c" gives
    // "a%20b%26c".
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    char* escaped =
        curl_easy_escape(static_cast<CURL*>(handle_), text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        return {};
    std::string out(escaped);
    // The escaped text belongs to libcurl and is freed with curl_free once it has been copied.
    curl_free(escaped);
    return out;
}

std::string RelayLoginTransfer::Url(const std::string& host, const std::string& userName,
                                    const std::string& password) const {
    return "https://" + host + kLoginPath + "?username=" + Escape(userName) +
           "&password=" + Escape(password);
}

std::string RelayLoginTransfer::RedactedUrl(const std::string& host,
                                            const std::string& userName) const {
    // The user name is escaped the same way, so the console line matches the real URL up to the
    // password.
    return "https://" + host + kLoginPath + "?username=" + Escape(userName) + "&password=****";
}

std::size_t RelayLoginTransfer::OnHttpData(char* bytes, std::size_t size, std::size_t count,
                                           void* answer) {
    auto* buffer = static_cast<std::string*>(answer);
    // Keeps the product size * count from wrapping before it is used.
    if (count != 0 && size > std::numeric_limits<std::size_t>::max() / count)
        return 0;
    // The room left is the bound less what is held, with min keeping the subtraction from
    // wrapping. With 262,100 bytes held, a 100-byte chunk is more than the 44 left, so 0 is
    // returned and libcurl ends with CURLE_WRITE_ERROR.
    if (size * count > kMaxAnswerBytes - std::min(buffer->size(), kMaxAnswerBytes))
        return 0;
    try {
        buffer->append(bytes, size * count);
    } catch (const std::bad_alloc&) {
        // Returning less than size * count ends the transfer as a write error instead of letting
        // the exception leave the callback.
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return size * count;
}

RelayLoginResult RelayLoginTransfer::Get(const std::string& url, const std::string& caFile,
                                         const std::atomic<bool>* cancel) {
    RelayLoginResult result;
    CURL* curl = static_cast<CURL*>(handle_);
    if (curl == nullptr) {
        result.code = CURLE_FAILED_INIT;
        return result;
    }
    curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "https");
    // Only HTTPS is allowed, for the first request and for any redirect, so a redirect to plain
    // HTTP fails instead of carrying the password.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Verbose output would print the URL, password included, to stderr.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its time-outs, as the transfer runs on a thread other
    // than the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs_);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs_);
    // TLS 1.2 is the minimum; later versions stay allowed.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddCaFile);
        // The pointer to caFile is used only during curl_easy_perform below, while the reference
        // is still alive.
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);
    }
    // An answer that announces its size is refused before it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    if (cancel != nullptr) {
        // Progress callbacks are off by default; turning them on is what lets StopWhenCancelled
        // run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StopWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &RelayLoginTransfer::OnHttpData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    result.code = curl_easy_perform(curl);
    // Only a refused certificate fills verify; for any other code it stays 0 and
    // LoginFailureReason goes by the code alone.
    if (result.code == CURLE_PEER_FAILED_VERIFICATION) {
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &result.verify);
    }
    return result;
}

namespace {

// What OpenSSL found wrong with the relay's certificate, where the
// technician can act on it (the clock, the host setting, the trusted
// authorities); empty for anything else.
std::string CertificateFault(long verify) {
    switch (verify) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "the relay's certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "the relay's certificate is not valid yet (check this computer's clock)";
        case X509_V_ERR_HOSTNAME_MISMATCH:
            return "the relay's certificate is for another host";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            return "the relay's certificate is not from a trusted authority";
        // Any other verify result gives empty, so LoginFailureReason uses its general sentence for
        // a refused certificate.
        default:
            return {};
    }
}

}  // namespace

std::string LoginFailureReason(int code, long verify) {
    // A known certificate fault wins over the general sentence; an unknown one, such as verify 0,
    // falls through to the switch below.
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        if (std::string fault = CertificateFault(verify); !fault.empty()) {
            return fault;
        }
    }
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "the relay did not answer in time";
        case CURLE_COULDNT_CONNECT:
            return "the relay refused the connection or cannot be reached";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "the relay's host name is unknown";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "the relay's certificate was refused (not trusted, or for another host)";
        case CURLE_SSL_CONNECT_ERROR:
            return "no secure connection could be made with the relay";
        case CURLE_SSL_CACERT_BADFILE:
            return "the file of trusted authorities (setting \"CirrovaneCAFile\") cannot be read";
        case CURLE_GOT_NOTHING:
            return "the relay closed the connection without an answer";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return "the connection to the relay broke";
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_WRITE_ERROR:
            return "the relay's answer is larger than a login answer can be";
        case CURLE_ABORTED_BY_CALLBACK:
            return "the login was cancelled";
        default:
            // Any other code gets libcurl's own text for it.
            return curl_easy_strerror(static_cast<CURLcode>(code));
    }
}

RelayLoginJob::RelayLoginJob(std::string url, std::string caFile, long connectMs, long totalMs)
    : url_(std::move(url)),
      caFile_(std::move(caFile)),
      connectMs_(connectMs),
      totalMs_(totalMs),
      thread_([this] {
          // The transfer and its handle are made and ended on this thread, so the handle is never
          // shared between threads.
          RelayLoginTransfer transfer(connectMs_, totalMs_);
          result_ = transfer.Get(url_, caFile_, &cancel_);
          // Release pairs with the acquire in Done, so a caller that sees Done true also sees
          // result_ complete.
          done_.store(true, std::memory_order_release);
      }) {}

RelayLoginJob::~RelayLoginJob() {
    // Cancelling first makes a running transfer stop at its next progress call, so join need not
    // wait out the full time-out.
    Cancel();
    thread_.join();
}

RelayLoginResult RelayLoginJob::Take() {
    return std::move(result_);
}

}  // namespace qx::hub
