#include "foundation/sha256_stream.hpp"

#include <openssl/evp.h>

#include <utility>

namespace vask::foundation {

struct Sha256Stream::Context {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> digest;
};

namespace {

std::unexpected<Error> unavailable(std::string message) {
  return fail("digest_unavailable", std::move(message));
}

}  // namespace

Sha256Stream::Sha256Stream(std::unique_ptr<Context> context) : context_(std::move(context)) {}
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;
Sha256Stream::~Sha256Stream() = default;

Result<Sha256Stream> Sha256Stream::start() {
  auto context = std::make_unique<Context>();
  context->digest.reset(EVP_MD_CTX_new());
  if (!context->digest || EVP_DigestInit_ex(context->digest.get(), EVP_sha256(), nullptr) != 1) {
    return unavailable("the SHA-256 digest could not be started");
  }
  return Sha256Stream(std::move(context));
}

Status Sha256Stream::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->digest.get(), bytes.data(), bytes.size()) != 1) {
    return unavailable("the SHA-256 digest could not be updated");
  }
  return {};
}

Result<Sha256Digest> Sha256Stream::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    return unavailable("the SHA-256 digest could not be finished");
  }
  return digest;
}

}  // namespace vask::foundation
