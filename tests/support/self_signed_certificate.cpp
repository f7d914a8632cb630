#include "support/self_signed_certificate.hpp"

#include <openssl/x509v3.h>

#include <cstdlib>

namespace vask::test_support {
namespace {

void require(bool done) {
  if (!done) std::abort();
}

}  // namespace

SelfSignedCertificate make_self_signed_certificate() {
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

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* alternative_name =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
  require(alternative_name != nullptr);
  const bool added = X509_add_ext(certificate, alternative_name, -1) == 1;
  X509_EXTENSION_free(alternative_name);
  require(added);

  require(X509_sign(certificate, made.key.get(), EVP_sha256()) > 0);
  return made;
}

}  // namespace vask::test_support
