#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "execution/files/internal/file_operations.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::files {
namespace {

using foundation::Json;

constexpr bool kLenient = false;

// What a replayed read must find again, as its receipt recorded it.
constexpr std::array<std::string_view, 3> kRecordedReadMembers = {"contentSha256", "byteCount",
                                                                  "truncated"};

// Reads until end of file or until `limit` bytes are held.
FileExecution<std::string> read_up_to(int fd, std::uint64_t limit) {
  std::string bytes;
  std::array<char, 65536> chunk{};
  while (bytes.size() < limit) {
    const std::size_t want = std::min<std::uint64_t>(chunk.size(), limit - bytes.size());
    const ssize_t got = ::read(fd, chunk.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return execution_failure(kFilesIoFailed, "the file could not be read");
    if (got == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

FileExecution<std::string> text_member(const Json& value, std::string_view key) {
  const auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_string()) {
    return execution_failure(kFilesArgumentsInvalid,
                             "the file call's arguments lack " + std::string(key));
  }
  return found->get<std::string>();
}

FileExecution<std::uint64_t> count_member(const Json& value, std::string_view key) {
  const auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_number_unsigned()) {
    return execution_failure(kFilesArgumentsInvalid,
                             "the file call's arguments lack " + std::string(key));
  }
  return found->get<std::uint64_t>();
}

FileExecution<FileIdentity> identity_member(const Json& value, std::string_view key) {
  const auto found = value.find(std::string(key));
  if (found == value.end()) {
    return execution_failure(kFilesArgumentsInvalid,
                             "the file call's arguments lack " + std::string(key));
  }
  foundation::Result<FileIdentity> identity = foundation::read_json_value<FileIdentity>(*found);
  if (!identity) {
    return execution_failure(kFilesArgumentsInvalid,
                             "the file call's arguments hold an invalid " + std::string(key));
  }
  return std::move(*identity);
}

FileExecution<Json> read_file(const HomeDescriptor& home, const Json& arguments) {
  FileExecution<std::string> path = text_member(arguments, "path");
  if (!path) return std::unexpected(path.error());
  FileExecution<std::uint64_t> max_bytes = count_member(arguments, "maxBytes");
  if (!max_bytes) return std::unexpected(max_bytes.error());
  FileExecution<FileIdentity> bound = identity_member(arguments, "target");
  if (!bound) return std::unexpected(bound.error());

  FileExecution<foundation::UniqueFd> fd =
      home.open_beneath(*path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, kLenient);
  if (!fd) return std::unexpected(fd.error());
  struct stat status {};
  if (::fstat(fd->get(), &status) != 0 || !same_target(*bound, status)) {
    return execution_failure(kFilesTargetChanged, "the file changed after it was resolved");
  }
  // A few bytes past the limit tell a character cut at the limit from a file that ends there.
  FileExecution<std::string> bytes = read_up_to(fd->get(), *max_bytes + 4);
  if (!bytes) return std::unexpected(bytes.error());
  const bool truncated = bytes->size() > *max_bytes;
  std::string text(truncated ? foundation::cut_to_byte_limit(*bytes, *max_bytes)
                             : std::string_view(*bytes));
  if (!foundation::is_valid_utf8(text) || text.find('\0') != std::string::npos) {
    return execution_failure(kFilesReadNotText, "the file does not hold UTF-8 text");
  }

  std::string digest = foundation::sha256_hex(text);
  Json result = Json::object();
  result["canonicalPath"] = *path;
  result["text"] = std::move(text);
  result["contentSha256"] = std::move(digest);
  result["byteCount"] = static_cast<std::uint64_t>(status.st_size);
  result["truncated"] = truncated;
  return result;
}

Json read_receipt_result(const Json& read) {
  Json kept = Json::object();
  if (!read.is_object()) return kept;
  for (const auto& [key, value] : read.items()) {
    if (key != "text") kept[key] = value;
  }
  return kept;
}

FileExecution<Json> replay_read(const HomeDescriptor& home, const Json& arguments,
                                const std::optional<Json>& recorded) {
  FileExecution<Json> read = read_file(home, arguments);
  if (!read) return read;
  const bool same = recorded && recorded->is_object() &&
                    std::ranges::all_of(kRecordedReadMembers, [&](std::string_view key) {
                      const auto found = recorded->find(std::string(key));
                      return found != recorded->end() &&
                             foundation::json_equal(*found, read->at(std::string(key)));
                    });
  if (!same) {
    return execution_failure(kFilesReadChanged,
                             "the file no longer holds the text that was read before");
  }
  return read;
}

}  // namespace vask::execution::files
