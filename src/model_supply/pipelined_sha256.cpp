#include "model_supply/pipelined_sha256.hpp"

#include <utility>

namespace vask::model_supply {

foundation::Result<std::unique_ptr<PipelinedSha256>> PipelinedSha256::start() {
  auto stream = foundation::Sha256Stream::start();
  if (!stream) return std::unexpected(stream.error());
  return std::unique_ptr<PipelinedSha256>(new PipelinedSha256(std::move(*stream)));
}

PipelinedSha256::PipelinedSha256(foundation::Sha256Stream stream) : stream_(std::move(stream)) {
  for (std::size_t index = 0; index < kPipelinedPieces; ++index) spare_.send(std::string());
  thread_ = std::thread([this] { run(); });
}

PipelinedSha256::~PipelinedSha256() { drain(); }

void PipelinedSha256::run() {
  while (std::optional<std::string> piece = pieces_.receive()) {
    if (!failure_) {
      if (auto added = stream_.update(*piece); !added) failure_ = added.error();
    }
    spare_.send(std::move(*piece));
  }
}

void PipelinedSha256::drain() {
  pieces_.close();
  if (thread_.joinable()) thread_.join();
}

void PipelinedSha256::add(std::string_view bytes) {
  std::optional<std::string> buffer = spare_.receive();
  buffer->assign(bytes);
  pieces_.send(std::move(*buffer));
}

foundation::Result<foundation::Sha256Digest> PipelinedSha256::finish() {
  drain();
  if (failure_) return std::unexpected(*failure_);
  return stream_.finish();
}

}  // namespace vask::model_supply
