// SHA-256 of files, read in 64 KiB pieces so that a model file of several gigabytes is never held
// in memory. For digests of byte strings already in memory use sha256_hex (digest.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/private_files.hpp"
#include "foundation/sha256_stream.hpp"
#include "foundation/unique_fd.hpp"

namespace vask::foundation {

inline constexpr std::string_view kFileOpenFailed = "file_open_failed";

// The SHA-256 of the whole file at `path` as 64 lower-case hex digits.
// Errors: kFileOpenFailed when the file cannot be opened, kFileReadFailed when a read fails.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// Hashes what can be read from the open file `file` until its end, and closes it on every path. Gives the raw 32-byte digest, or nullopt
// ("no digest") as soon as the running total would pass `limit` bytes (reading stops there); a
// file of exactly `limit` bytes still gets its digest. Error kFileReadFailed when a read fails.
Result<std::optional<Sha256Digest>> sha256_reader_bounded(UniqueFd file, std::uint64_t limit);

}  // namespace vask::foundation
