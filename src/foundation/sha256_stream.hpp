// SHA-256 over bytes that arrive in pieces (a file read in chunks, a body streamed from the
// network), so that nothing has to be held whole in memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::foundation {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256Stream {
 public:
  // Error "digest_unavailable" when the digest cannot be started.
  static Result<Sha256Stream> start();

  Sha256Stream(Sha256Stream&&) noexcept;
  Sha256Stream& operator=(Sha256Stream&&) noexcept;
  ~Sha256Stream();

  // Adds `bytes`. Error "digest_unavailable" when the digest cannot be updated.
  Status update(std::string_view bytes);

  // The digest of everything added. Requires: called once; update is not called afterwards.
  Result<Sha256Digest> finish();

 private:
  struct Context;
  explicit Sha256Stream(std::unique_ptr<Context> context);
  std::unique_ptr<Context> context_;
};

}  // namespace vask::foundation
