// A certificate authority for tests, made fresh in a temporary folder each
// run so that no key ever sits in the repository. It issues server
// certificates for loopback names, which the fake cloud relay serves.
#pragma once

#include <string>
#include <vector>

namespace qx::sim {

struct ServerCertificate {
    std::string certFile;  // PEM: the server certificate
    std::string keyFile;   // PEM: its private key
};

class TestCertificateAuthority {
  public:
    // Makes the authority's key and self-signed certificate in `folder`;
    // `name` becomes the certificate's common name and the files' stem.
    TestCertificateAuthority(std::string folder, std::string name);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The authority's certificate (PEM), for a CA-file setting.
    const std::string& certFile() const { return certFile_; }

    // Issues a server certificate whose subject alternative names are
    // `names`: entries that parse as IP addresses become IP names, the
    // others DNS names. Throws std::runtime_error when OpenSSL fails.
    ServerCertificate IssueServer(const std::string& stem, const std::vector<std::string>& names);

  private:
    struct Keys;
    std::string folder_;
    std::string name_;
    std::string certFile_;
    Keys* keys_;
};

}  // namespace qx::sim
