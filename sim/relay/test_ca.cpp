/*
 * Builds a throwaway certificate authority with OpenSSL. The constructor generates a P-256 key,
 * makes a self-signed CA certificate from it and writes that certificate as PEM in the folder.
 * IssueServer then makes a fresh key for each server, has the authority's key sign a leaf
 * certificate for it, and writes the certificate and the key as two PEM files. Keys holds the
 * authority's key and certificate until the destructor frees them. Each checked OpenSSL failure
 * goes through Fail, which throws std::runtime_error.
 */
#include "sim/relay/test_ca.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace qx::sim {

namespace {

// unique_ptr deleters, so keys and certificates are freed on every path, including when Fail
// throws partway through.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("test certificate authority: " + what);
}

KeyPtr MakeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        Fail("key generation failed");
    return key;
}

// The context names both the issuer and the subject. This lets "hash" compute the subject key
// identifier from the certificate, and lets "keyid" copy the issuer's identifier. The extension is
// freed here because X509_add_ext adds a copy.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr)
        Fail("extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr MakeCertificate(EVP_PKEY* key, const std::string& commonName) {
    CertPtr cert(X509_new());
    if (!cert)
        Fail("X509_new");
    // X.509 counts versions from zero, so 2 means v3, the version that can carry extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 8-byte serial positive when it is read as an ASN.1 integer.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour ago so that a clock a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // Expires two days after issue (2 * 24 * 3600 = 172800 seconds), which is long enough for a
    // test run.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        Fail("cannot write " + path);
    // A non-null cert selects the certificate writer. Otherwise the key is written with no cipher,
    // so the key file has no passphrase.
    bool ok = cert != nullptr
                  ? PEM_write_X509(f, cert) == 1
                  : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The file is closed before `ok` is checked, so a failed write doesn't leak the handle.
    std::fclose(f);
    if (!ok)
        Fail("PEM write " + path);
}

bool IsIpAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

struct TestCertificateAuthority::Keys {
    KeyPtr key;
    CertPtr cert;
};

TestCertificateAuthority::TestCertificateAuthority(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), keys_(new Keys) {
    keys_->key = MakeKey();
    keys_->cert = MakeCertificate(keys_->key.get(), name_);
    X509* cert = keys_->cert.get();
    // Issuer equals subject, which makes the certificate self-signed. Signing comes after the
    // extensions are added, so the signature covers them.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    // CA:TRUE and keyCertSign let it sign server certificates. The subject key identifier added
    // below is what "keyid" copies into each issued certificate.
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    if (X509_sign(cert, keys_->key.get(), EVP_sha256()) == 0)
        Fail("signing the authority");
    certFile_ = folder_ + "/" + name_ + ".pem";
    WritePem(certFile_, cert, nullptr);
}

TestCertificateAuthority::~TestCertificateAuthority() {
    delete keys_;
}

ServerCertificate TestCertificateAuthority::IssueServer(const std::string& stem,
                                                        const std::vector<std::string>& names) {
    KeyPtr key = MakeKey();
    std::string commonName = names.empty() ? stem : names.front();
    CertPtr cert = MakeCertificate(key.get(), commonName);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(keys_->cert.get()));
    std::string altNames;
    for (const std::string& n : names) {
        if (!altNames.empty())
            altNames += ",";
        altNames += (IsIpAddress(n) ? "IP:" : "DNS:") + n;
    }
    AddExtension(cert.get(), keys_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), keys_->cert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), keys_->cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), keys_->cert.get(), NID_authority_key_identifier, "keyid");
    if (!altNames.empty()) {
        AddExtension(cert.get(), keys_->cert.get(), NID_subject_alt_name, altNames);
    }
    if (X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) == 0)
        Fail("signing " + stem);
    // Files are `stem`.pem and `stem`.key in the folder, so issuing the same stem again overwrites
    // them.
    ServerCertificate out{folder_ + "/" + stem + ".pem", folder_ + "/" + stem + ".key"};
    WritePem(out.certFile, cert.get(), nullptr);
    WritePem(out.keyFile, nullptr, key.get());
    return out;
}

}  // namespace qx::sim
