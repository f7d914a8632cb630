// A certificate that its own key signed, made in memory for a loopback HTTPS server: valid for
// 127.0.0.1 and a day, and trusted by no client, since no authority issued it.
#pragma once

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace vask::test_support {

struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct SelfSignedCertificate {
  std::unique_ptr<X509, X509Deleter> certificate;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
};

// A fresh P-256 key and its certificate for the IP address 127.0.0.1 and `dns_names`. Aborts when
// OpenSSL fails.
SelfSignedCertificate make_self_signed_certificate(const std::vector<std::string>& dns_names = {});

// Base64 of the SHA-256 of the certificate's public key (its SubjectPublicKeyInfo), as browsers
// name a certificate to trust.
std::string spki_sha256_base64(const SelfSignedCertificate& made);

// The certificate in PEM form.
std::string certificate_pem_text(const SelfSignedCertificate& made);

}  // namespace vask::test_support
