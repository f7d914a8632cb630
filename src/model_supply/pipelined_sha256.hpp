// SHA-256 computed on a thread of its own while the caller goes on with its next piece of work
// (receiving and writing a download), so that hashing a large file adds little to its time. At
// most kPipelinedPieces pieces wait to be hashed; add() waits for room beyond that.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/channel.hpp"
#include "foundation/error.hpp"
#include "foundation/sha256_stream.hpp"

namespace vask::model_supply {

inline constexpr std::size_t kPipelinedPieces = 8;

// Used by one thread at a time (the hashing thread is its own).
class PipelinedSha256 {
 public:
  // Error "digest_unavailable" when the digest cannot be started.
  static foundation::Result<std::unique_ptr<PipelinedSha256>> start();

  PipelinedSha256(const PipelinedSha256&) = delete;
  PipelinedSha256& operator=(const PipelinedSha256&) = delete;
  // Stops the hashing thread, dropping what was not hashed.
  ~PipelinedSha256();

  // Queues a copy of `bytes`.
  void add(std::string_view bytes);

  // Waits for every piece to be hashed and gives the digest. Requires: called once, last.
  // Error: the digest's own when a piece could not be hashed.
  foundation::Result<foundation::Sha256Digest> finish();

 private:
  explicit PipelinedSha256(foundation::Sha256Stream stream);
  // Waits until every queued piece is hashed and stops the thread.
  void drain();
  void run();

  foundation::Sha256Stream stream_;  // used by the hashing thread until drain() returns
  std::optional<foundation::Error> failure_;
  foundation::Channel<std::string> pieces_;
  foundation::Channel<std::string> spare_;
  std::thread thread_;
};

}  // namespace vask::model_supply
