#include "foundation/file_digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/sha256_stream.hpp"

namespace vask::foundation {

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

Error read_error(int error_number) {
  return Error{std::string(kFileReadFailed),
               std::string("file could not be read: ") + std::strerror(error_number)};
}

// Reads `fd` to its end into SHA-256; nullopt once more than `limit` bytes would have been read.
Result<std::optional<Sha256Digest>> hash_descriptor(int fd, std::optional<std::uint64_t> limit) {
  Result<Sha256Stream> stream = Sha256Stream::start();
  if (!stream) return fail(std::string(kFileReadFailed), stream.error().message);
  std::vector<unsigned char> piece(kPieceBytes);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t count = ::read(fd, piece.data(), piece.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(read_error(errno));
    }
    if (count == 0) {
      break;
    }
    total += static_cast<std::uint64_t>(count);
    if (limit && total > *limit) {
      return std::optional<Sha256Digest>();
    }
    const std::string_view bytes(reinterpret_cast<const char*>(piece.data()),
                                 static_cast<std::size_t>(count));
    if (Status added = stream->update(bytes); !added) {
      return fail(std::string(kFileReadFailed), added.error().message);
    }
  }
  Result<Sha256Digest> digest = stream->finish();
  if (!digest) return fail(std::string(kFileReadFailed), digest.error().message);
  return std::optional<Sha256Digest>(*digest);
}

}  // namespace

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return fail(std::string(kFileOpenFailed),
                std::string("file could not be opened: ") + std::strerror(errno));
  }
  auto digest = hash_descriptor(file.get(), std::nullopt);
  if (!digest) {
    return std::unexpected(std::move(digest.error()));
  }
  return lower_hex(**digest);
}

Result<std::optional<Sha256Digest>> sha256_reader_bounded(UniqueFd file, std::uint64_t limit) {
  return hash_descriptor(file.get(), limit);
}

}  // namespace vask::foundation
