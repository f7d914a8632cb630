#include "support/self_signed_certificate.hpp"

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <openssl/x509v3.h>

#include <cstdlib>

namespace vask::test_support {
namespace {

void require(bool done) {
  if (!done) std::abort();
}

}  // namespace

SelfSignedCertificate make_self_signed_certificate(const std::vector<std::string>& dns_names) {
  SelfSignedCertificate made;
  made.key.reset(EVP_EC_gen("P-256"));
  require(made.key != nullptr);

  made.certificate.reset(X509_new());
  X509* certificate = made.certificate.get();
  require(certificate != nullptr);
  require(X509_set_version(certificate, 2) == 1);
  require(ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1);
  require(X509_gmtime_adj(X509_getm_notBefore(certificate), 0) != nullptr);
  require(X509_gmtime_adj(X509_getm_notAfter(certificate), 24L * 60 * 60) != nullptr);
  require(X509_set_pubkey(certificate, made.key.get()) == 1);

  X509_NAME* name = X509_get_subject_name(certificate);
  require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                     0) == 1);
  require(X509_set_issuer_name(certificate, name) == 1);

  std::string alternative_names = "IP:127.0.0.1";
  for (const std::string& dns_name : dns_names) alternative_names += ",DNS:" + dns_name;
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* alternative_name =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alternative_names.c_str());
  require(alternative_name != nullptr);
  const bool added = X509_add_ext(certificate, alternative_name, -1) == 1;
  X509_EXTENSION_free(alternative_name);
  require(added);

  require(X509_sign(certificate, made.key.get(), EVP_sha256()) > 0);
  return made;
}

std::string spki_sha256_base64(const SelfSignedCertificate& made) {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(made.key.get(), &der);
  require(length > 0);
  unsigned char digest[32];
  SHA256(der, static_cast<std::size_t>(length), digest);
  OPENSSL_free(der);
  unsigned char encoded[64];
  const int written = EVP_EncodeBlock(encoded, digest, sizeof digest);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(written));
}

std::string certificate_pem_text(const SelfSignedCertificate& made) {
  BIO* bio = BIO_new(BIO_s_mem());
  require(bio != nullptr && PEM_write_bio_X509(bio, made.certificate.get()) == 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

}  // namespace vask::test_support
